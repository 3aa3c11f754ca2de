// Commands whose controls are in place but whose work comes later: each says so in a toast.

#include "screens/editor_screen.h"

#include "widgets/app_toast.h"

namespace papyrion {

namespace {

// Shows the same info toast over the editor for every command in this file, so each control that
// starts one answers visibly instead of doing nothing.
void notAvailableYet(EditorScreen *screen)
{
    AppToast::info(screen, QStringLiteral("Not available yet."));
}

} // namespace

QCoro::Task<> EditorScreen::_startSignature()
{
    notAvailableYet(this);
    // The co_return makes the body a coroutine, so it can return QCoro::Task<> directly; the task
    // ends right after the toast.
    co_return;
}

QCoro::Task<> EditorScreen::_startStamp()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_startNote()
{
    notAvailableYet(this);
    co_return;
}

// Both strings are ignored: the highlight, underline and strikethrough tiles all end in the same
// toast.
QCoro::Task<> EditorScreen::_markSelection(QString, QString)
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_clearAnnotations()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_fillForm()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_extractText()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_exportText()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_exportImages()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_runOcr()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_addWatermark()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_compress()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_protect()
{
    notAvailableYet(this);
    co_return;
}

QCoro::Task<> EditorScreen::_manageCertificates()
{
    notAvailableYet(this);
    co_return;
}

// Taps on a page do nothing: the viewer's tapped connection in the layout reaches here, but
// nothing is placed.
void EditorScreen::_onDocumentTap(int, QPointF) { }

bool EditorScreen::_onDocumentPointerSignal(QWheelEvent *)
{
    // Returning false means the wheelTurned handler in the layout never accepts the event, so the
    // document area keeps its own handling of the wheel.
    return false;
}

} // namespace papyrion
