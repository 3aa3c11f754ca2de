// What the editor shows and how its controls lead to the commands: the keyboard shortcuts, the
// toolbar, the tools sidebar, the document area with the viewer, and the busy and drop overlays.
// Everything is built once; _rebuild brings it up to date with the state.

#include "screens/editor_screen.h"

#include "app.h"
#include "services/document_controller.h"
#include "services/native_pdf_service.h"
#include "widgets/app_toast.h"
#include "widgets/document_area.h"
#include "widgets/document_overlays.h"
#include "widgets/eliding_label.h"
#include "widgets/pdf_viewer_controller.h"
#include "widgets/pdf_viewer_view.h"
#include "widgets/sidebar_tile.h"
#include "widgets/toolbar_button.h"
#include "widgets/welcome_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// Fixed width of the tools panel in pixels; _buildSidebar applies it with setFixedWidth, so the
// panel never grows or shrinks with the window.
constexpr int sidebarWidth = 268;
// Side of the square application mark in logical pixels; the pixmap behind it is scaled to
// markSide times the device ratio.
constexpr int markSide = 26;

// Returns a copy of the widget's font at a fractional pixel size, which setPixelSize cannot take
// because it accepts only whole pixels; e.g. 16.5 px at 96 dpi becomes 16.5 × 72 / 96 = 12.375 pt.
QFont sizedFont(const QWidget *widget, qreal pixelSize)
{
    QFont font = widget->font();
    // Fractional pixel sizes go through points at the widget's resolution.
    font.setPointSizeF(pixelSize * 72.0 / widget->logicalDpiY());
    return font;
}

// Changes only the WindowText role, on a copy of the widget's palette; fromRgba keeps the alpha
// channel of the theme colour.
void setTextColor(QWidget *widget, QRgb color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    widget->setPalette(palette);
}

// The key with modifiers, as the platform spells it: on macOS both with Command and with Control
// when withControlToo, else with Command alone; elsewhere with Ctrl. Qt calls Command "Ctrl" and
// the macOS Control key "Meta".
QList<QKeySequence> commandKeys(
    Qt::Key key, Qt::KeyboardModifiers extra = {}, bool withControlToo = true)
{
    // The Ctrl entry is always present; e.g. commandKeys(Qt::Key_S, Qt::ShiftModifier) gives
    // Ctrl+Shift+S, plus Meta+Shift+S on macOS.
    QList<QKeySequence> keys {QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key))};
#ifdef Q_OS_MACOS
    // Close passes false, so on macOS Control+W does not close the document; only Command+W does.
    if (withControlToo)
        keys.append(QKeySequence(QKeyCombination(Qt::MetaModifier | extra, key)));
#else
    // Keeps the parameter from drawing an unused warning on platforms where it is not read.
    Q_UNUSED(withControlToo)
#endif
    return keys;
}

// Ctrl+{key}: the Control key on every platform.
QKeySequence controlKey(Qt::Key key)
{
#ifdef Q_OS_MACOS
    // Meta is the physical Control key on macOS, so the redo shortcut Ctrl+Y is not Command+Y
    // there.
    return QKeySequence(QKeyCombination(Qt::MetaModifier, key));
#else
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
#endif
}

// Builds a fixed-size label showing the logo from the resources, with the pixmap rendered at a
// higher resolution than the label.
QLabel *applicationMark(QWidget *parent)
{
    auto *mark = new QLabel(parent);
    mark->setObjectName(QStringLiteral("applicationMark"));
    mark->setFixedSize(markSide, markSide);
    // The ratio is at least 2, so a 26 px mark gets a 52×52 pixmap even on a 1× screen; on a 3×
    // screen the pixmap is 78×78.
    const qreal ratio = std::max<qreal>(2.0, parent->devicePixelRatioF());
    QPixmap pixmap(QStringLiteral(":/papyrion/logo/Papyrion-mark.png"));
    pixmap = pixmap.scaled(
        QSize(markSide, markSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // With the ratio set, the label draws the large pixmap at markSide logical pixels rather than
    // at its full pixel size.
    pixmap.setDevicePixelRatio(ratio);
    mark->setPixmap(pixmap);
    return mark;
}

} // namespace

// ---- The screen ----

void EditorScreen::build()
{
    // Lets the screen hold keyboard focus itself; showEvent gives it focus when no child has it.
    setFocusPolicy(Qt::StrongFocus);
    // The Escape shortcut must exist before the first _rebuild, which the constructor runs right
    // after build, because _refreshDocumentArea toggles it.
    _buildShortcuts();

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("editorBody"));
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The page thumbnails panel will sit here, left of the document area.
    row->addWidget(_buildDocumentArea(), 1);
    row->addWidget(_buildSidebar());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The toolbar has a fixed height; the body below it takes all the remaining height.
    column->addWidget(_buildToolbar());
    column->addWidget(body, 1);
}

void EditorScreen::_buildShortcuts()
{
    // Creates a window-wide shortcut owned by the screen for the given sequences and returns it,
    // so a caller can keep it and switch it on and off later.
    const auto add = [this](const QList<QKeySequence> &keys, std::function<void()> action) {
        auto *shortcut = new QShortcut(this);
        shortcut->setKeys(keys);
        shortcut->setContext(Qt::WindowShortcut);
        // Auto-repeat lets a held Cmd/Ctrl+Z keep undoing, one step per repeat.
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [this, action = std::move(action)] {
            // After dispose the controller has been released, so no action runs from a shortcut.
            if (!_disposed)
                action();
        });
        return shortcut;
    };
    // The commands are coroutines; _startDetached starts them without the shortcut waiting for
    // them to finish.
    add(commandKeys(Qt::Key_O), [this] { _startDetached(_openFile()); });
    add(commandKeys(Qt::Key_S), [this] { _startDetached(_save()); });
    add(commandKeys(Qt::Key_S, Qt::ShiftModifier), [this] { _startDetached(_saveAs()); });
    // withControlToo is false here, so on macOS only Command+W closes, not Control+W.
    add(commandKeys(Qt::Key_W, {}, false), [this] { _startDetached(_closeDocument()); });
    add(commandKeys(Qt::Key_Z), [this] { _undo(); });
    // Redo has the platform's Command/Ctrl+Shift+Z sequences plus Control+Y; on macOS that makes
    // three sequences, elsewhere two.
    add(commandKeys(Qt::Key_Z, Qt::ShiftModifier) << controlKey(Qt::Key_Y), [this] { _redo(); });
    // Only while placing, so that Escape reaches the other controls otherwise.
    _escapeShortcut = add({QKeySequence(Qt::Key_Escape)}, [this] {
        // _resetPlacement clears the mode, the pending request, the preset and the hover point,
        // and its _rebuild disables this shortcut again.
        if (_placementMode != PlacementMode::none)
            _resetPlacement();
    });
    // The shortcut starts disabled; _refreshDocumentArea enables it only while _placementMode is
    // not none.
    _escapeShortcut->setEnabled(false);
}

// ---- Toolbar ----

ToolbarButton *EditorScreen::_addToolbarButton(QLayout *row, const char *objectName,
    const QString &icon, const QString &toolTip, std::function<void()> action,
    std::function<bool()> enabled, std::function<bool()> active)
{
    // The button is parented to _toolbar, so _buildToolbar must create _toolbar before the first
    // call.
    auto *button = new ToolbarButton(icon, toolTip, _toolbar);
    button->setObjectName(QLatin1String(objectName));
    // Clicks that arrive after dispose are ignored, just like the shortcuts.
    connect(button, &QToolButton::clicked, this, [this, action = std::move(action)] {
        if (!_disposed)
            action();
    });
    row->addWidget(button);
    // _refreshToolbar evaluates the stored enabled and active predicates on each _rebuild; active
    // may be empty, and then the button is never shown as active.
    _buttons.append({button, std::move(enabled), std::move(active)});
    return button;
}

QWidget *EditorScreen::_buildToolbar()
{
    _toolbar = new QWidget(this);
    _toolbar->setObjectName(QStringLiteral("toolbar"));
    _toolbar->setFixedHeight(theme::topBarHeight);
    // Auto-fill paints the Window colour from the palette set below, so the bar has its own
    // background.
    _toolbar->setAutoFillBackground(true);
    QPalette background = _toolbar->palette();
    background.setColor(QPalette::Window, QColor::fromRgba(theme::surfaceContainer));
    _toolbar->setPalette(background);

    auto *row = new QHBoxLayout(_toolbar);
    // Gives 12 px of inner margin on the left, before the mark, and 8 px on the right, after the
    // last button.
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(0);
    row->addWidget(applicationMark(_toolbar));
    row->addSpacing(9);

    auto *name = new ElidingLabel(_toolbar);
    name->setObjectName(QStringLiteral("applicationName"));
    name->setText(PapyrionApp::title());
    QFont nameFont = sizedFont(name, 16.5);
    nameFont.setWeight(QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    name->setFont(nameFont);
    setTextColor(name, theme::onSurface);
    // With stretch 1 here and 3 on the document title, spare width is split 1 to 3; e.g. 400 spare
    // pixels give 100 to the name and 300 to the title.
    row->addWidget(name, 1);

    // The gap is shown and hidden together with the title, so no empty space is left when no
    // document is open.
    _documentTitleGap = new QWidget(_toolbar);
    _documentTitleGap->setFixedWidth(12);
    row->addWidget(_documentTitleGap);
    _documentTitle = new ElidingLabel(_toolbar);
    _documentTitle->setObjectName(QStringLiteral("documentTitle"));
    QFont titleFont = _documentTitle->font();
    titleFont.setPixelSize(13);
    _documentTitle->setFont(titleFont);
    setTextColor(_documentTitle, theme::onSurfaceVariant);
    row->addWidget(_documentTitle, 3);

    // Shared enabled predicates: Open and the tools panel toggle always work, while most other
    // buttons need an open document.
    const auto always = [] { return true; };
    const auto document = [this] { return _controller->hasDocument(); };
    // Adds a divider at the current end of the row, so the place of each divider() call sets its
    // position among the buttons.
    const auto divider = [this, row] { row->addWidget(new ToolbarDivider(_toolbar)); };

    // Undo needs a version before the current one; at index 0, the first version, it is disabled.
    _addToolbarButton(
        row, "undoButton", QStringLiteral("undo"), QStringLiteral("Undo (Cmd/Ctrl+Z)"),
        [this] { _undo(); }, [this] { return _controller->currentIndex() >= 1; });
    // Redo is enabled while a later version exists; e.g. with 3 versions, index 1 allows it and
    // index 2 does not.
    _addToolbarButton(
        row, "redoButton", QStringLiteral("redo"), QStringLiteral("Redo (Cmd/Ctrl+Shift+Z)"),
        [this] { _redo(); },
        [this] { return _controller->currentIndex() < _controller->versionCount() - 1; });
    // The history needs at least two versions to offer anything to go back to.
    _addToolbarButton(
        row, "historyButton", QStringLiteral("history"), QStringLiteral("Version history"),
        [this] { _showVersionHistory(); }, [this] { return _controller->versionCount() >= 2; });
    divider();
    // Open is always enabled, since it is how the first document is loaded.
    _addToolbarButton(
        row, "openButton", QStringLiteral("folder_open"), QStringLiteral("Open PDF (Cmd/Ctrl+O)"),
        [this] { _startDetached(_openFile()); }, always);
    _addToolbarButton(
        row, "saveButton", QStringLiteral("save"), QStringLiteral("Save (Cmd/Ctrl+S)"),
        [this] { _startDetached(_save()); }, document);
    _addToolbarButton(
        row, "saveAsButton", QStringLiteral("save_as"),
        QStringLiteral("Save as... (Cmd/Ctrl+Shift+S)"), [this] { _startDetached(_saveAs()); },
        document);
    divider();
    _addToolbarButton(
        row, "mergeButton", QStringLiteral("merge_type"), QStringLiteral("Merge with another PDF"),
        [this] { _startDetached(_mergeWith()); }, document);
    _addToolbarButton(
        row, "rotateButton", QStringLiteral("rotate_right"), QStringLiteral("Rotate current page"),
        [this] { _startDetached(_rotatePage()); }, document);
    _addToolbarButton(
        row, "deletePageButton", QStringLiteral("delete_outline"),
        QStringLiteral("Delete current page"), [this] { _startDetached(_deleteCurrentPage()); },
        document);
    _addToolbarButton(
        row, "signButton", QStringLiteral("draw"), QStringLiteral("Sign document"),
        [this] { _startDetached(_startSignature()); }, document);
    divider();
    // Each click changes the zoom by a quarter; _zoomBy clamps the result to the viewer's limits.
    _addToolbarButton(
        row, "zoomOutButton", QStringLiteral("zoom_out"), QStringLiteral("Zoom out"),
        [this] { _zoomBy(-0.25); }, document);
    _addToolbarButton(
        row, "zoomInButton", QStringLiteral("zoom_in"), QStringLiteral("Zoom in"),
        [this] { _zoomBy(0.25); }, document);
    divider();
    // The third predicate shows the button as active while the thumbnails are switched on.
    _addToolbarButton(
        row, "thumbnailsButton", QStringLiteral("view_sidebar"),
        QStringLiteral("Toggle page thumbnails"), [this] { _toggleThumbnails(); }, document,
        [this] { return _showThumbnails; });
    // The pointer is kept so that _refreshToolbar can swap this button's icon to match the panel's
    // state.
    _sidebarToggle = _addToolbarButton(
        row, "toolsPanelButton", QStringLiteral("menu_open"),
        QStringLiteral("Toggle the tools panel"), [this] { _toggleSidebar(); }, always);
    return _toolbar;
}

void EditorScreen::_refreshToolbar()
{
    const bool open = _controller->hasDocument();
    _documentTitleGap->setVisible(open);
    _documentTitle->setVisible(open);
    // The text is cleared when no document is open, so a hidden title keeps no stale name.
    _documentTitle->setText(open ? _controller->title() : QString());
    for (const ButtonRule &rule : std::as_const(_buttons))
        rule.button->setState(rule.enabled(), rule.active && rule.active());
    // The icon is menu_open while the panel is shown and menu while it is hidden.
    _sidebarToggle->setIconName(
        _showSidebar ? QStringLiteral("menu_open") : QStringLiteral("menu"));
}

// ---- Tools sidebar ----

SidebarTile *EditorScreen::_addTile(QLayout *list, const QString &icon, const QString &label,
    std::function<void()> action, std::function<bool()> enabled, std::function<bool()> active,
    const QString &disabledHint)
{
    // The tile has no parent here; adding it to the list's layout reparents it to the list's
    // widget.
    auto *tile = new SidebarTile(icon, label);
    connect(tile, &SidebarTile::clicked, this, [this, action = std::move(action)] {
        if (!_disposed)
            action();
    });
    list->addWidget(tile);
    // The hint is stored with the predicates and handed to setState on each refresh, together with
    // the enabled state.
    _tiles.append({tile, std::move(enabled), std::move(active), disabledHint});
    return tile;
}

QWidget *EditorScreen::_buildSidebar()
{
    auto *panel = new QFrame(this);
    _sidebar = panel;
    panel->setObjectName(QStringLiteral("toolsSidebar"));
    panel->setFixedWidth(sidebarWidth);
    // The style is scoped by object name, so the colours and the 1 px left border apply only to
    // the panel and not to its children.
    panel->setStyleSheet(QStringLiteral("#toolsSidebar { background: %1; border: none;"
                                        " border-left: 1px solid %2; }")
                             .arg(QColor::fromRgba(theme::surfaceContainerLow).name(),
                                 QColor::fromRgba(theme::outlineVariant).name()));

    // The content has no parent until scroll->setWidget takes it over below.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("toolsList"));
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(8, 0, 8, 12);
    list->setSpacing(1);

    const auto always = [] { return true; };
    const auto document = [this] { return _controller->hasDocument(); };
    // Makes an active predicate per mode; e.g. placing(PlacementMode::stamp) is true only while a
    // stamp is being placed.
    const auto placing
        = [this](PlacementMode mode) { return [this, mode] { return _placementMode == mode; }; };
    // Takes a member-function pointer and returns a click handler that starts that command; e.g.
    // run(&EditorScreen::_rotateAll) starts _rotateAll() detached.
    const auto run
        = [this](auto command) { return [this, command] { _startDetached((this->*command)()); }; };
    // The captured const char pointers come from the string literals below, which live for the
    // whole program, so the handler can use them at any later click.
    const auto mark = [this](const char *markup, const char *label) {
        return [this, markup, label] {
            _startDetached(_markSelection(QLatin1String(markup), QLatin1String(label)));
        };
    };

    list->addWidget(new SectionHeader(QStringLiteral("Organise")));
    _addTile(list, QStringLiteral("merge_type"), QStringLiteral("Merge with another PDF"),
        run(&EditorScreen::_mergeWith), document);
    _addTile(list, QStringLiteral("rotate_right"), QStringLiteral("Rotate current page"),
        run(&EditorScreen::_rotatePage), document);
    _addTile(list, QStringLiteral("rotate_90_degrees_ccw"), QStringLiteral("Rotate every page"),
        run(&EditorScreen::_rotateAll), document);
    _addTile(list, QStringLiteral("delete_outline"), QStringLiteral("Delete pages..."),
        run(&EditorScreen::_deletePages), document);
    _addTile(list, QStringLiteral("call_split"), QStringLiteral("Extract pages..."),
        run(&EditorScreen::_extractPages), document);
    _addTile(list, QStringLiteral("note_add"), QStringLiteral("Insert blank page"),
        run(&EditorScreen::_insertBlankPage), document);
    // The stored restore page counts from 1, so page 1 cannot move up.
    _addTile(
        list, QStringLiteral("arrow_upward"), QStringLiteral("Move page up"),
        [this] { _startDetached(_movePage(-1)); },
        [this] { return _controller->hasDocument() && _controller->storedRestorePage() > 1; });
    // The last page cannot move down; e.g. page 5 of 5 disables this tile.
    _addTile(
        list, QStringLiteral("arrow_downward"), QStringLiteral("Move page down"),
        [this] { _startDetached(_movePage(1)); },
        [this] {
            return _controller->hasDocument()
                && _controller->storedRestorePage() < _controller->pageCount();
        });

    list->addWidget(new SectionHeader(QStringLiteral("Annotate")));
    _addTile(list, QStringLiteral("draw"), QStringLiteral("Sign document"),
        run(&EditorScreen::_startSignature), document, placing(PlacementMode::signature));
    _addTile(list, QStringLiteral("approval"), QStringLiteral("Stamp"),
        run(&EditorScreen::_startStamp), document, placing(PlacementMode::stamp));
    _addTile(list, QStringLiteral("sticky_note_2"), QStringLiteral("Add note"),
        run(&EditorScreen::_startNote), document, placing(PlacementMode::note));
    _addTile(list, QStringLiteral("border_color"), QStringLiteral("Highlight selection"),
        mark("highlight", "Highlight"), document);
    _addTile(list, QStringLiteral("format_underlined"), QStringLiteral("Underline selection"),
        mark("underline", "Underline"), document);
    _addTile(list, QStringLiteral("format_strikethrough"),
        QStringLiteral("Strike through selection"), mark("strikethrough", "Strike through"),
        document);
    // _info is filled by _refreshInfo, so the tile stays disabled until an inspection has reported
    // at least one annotation.
    _addTile(list, QStringLiteral("layers_clear"), QStringLiteral("Remove all annotations"),
        run(&EditorScreen::_clearAnnotations),
        [this] { return _controller->hasDocument() && _info && _info->annotationCount > 0; });

    list->addWidget(new SectionHeader(QStringLiteral("Convert")));
    _addTile(list, QStringLiteral("fact_check"), QStringLiteral("Fill form..."),
        run(&EditorScreen::_fillForm), document);
    _addTile(list, QStringLiteral("article"), QStringLiteral("Extract text"),
        run(&EditorScreen::_extractText), document);
    _addTile(list, QStringLiteral("text_snippet"), QStringLiteral("Export text (.txt)"),
        run(&EditorScreen::_exportText), document);
    // The tool status comes from cached lookups; NativePdfService::refreshTools looks again.
    _addTile(
        list, QStringLiteral("image"), QStringLiteral("Export pages as PNG"),
        run(&EditorScreen::_exportImages),
        [this] { return _controller->hasDocument() && NativePdfService::status().available; }, {},
        QStringLiteral("Needs poppler"));
    _addTile(
        list, QStringLiteral("document_scanner"), QStringLiteral("OCR (recognise text)"),
        run(&EditorScreen::_runOcr),
        [this] { return _controller->hasDocument() && NativePdfService::status().ocrAvailable; },
        {}, QStringLiteral("Needs tesseract"));

    list->addWidget(new SectionHeader(QStringLiteral("Finish")));
    _addTile(list, QStringLiteral("branding_watermark"), QStringLiteral("Add watermark..."),
        run(&EditorScreen::_addWatermark), document);
    _addTile(list, QStringLiteral("compress"), QStringLiteral("Compress"),
        run(&EditorScreen::_compress), document);
    _addTile(list, QStringLiteral("lock_outline"), QStringLiteral("Protect with a password..."),
        run(&EditorScreen::_protect), document);
    // Certificates are managed without a document, so this tile is always enabled.
    _addTile(list, QStringLiteral("workspace_premium"), QStringLiteral("Signing certificates..."),
        run(&EditorScreen::_manageCertificates), always);
    // Version history needs more than one version, the same rule as the toolbar button's test of
    // at least two.
    _addTile(
        list, QStringLiteral("history"), QStringLiteral("Version history"),
        [this] { _showVersionHistory(); }, [this] { return _controller->versionCount() > 1; });
    _addTile(list, QStringLiteral("save_as"), QStringLiteral("Save as..."),
        run(&EditorScreen::_saveAs), document);
    _addTile(list, QStringLiteral("close"), QStringLiteral("Close document"),
        run(&EditorScreen::_closeDocument), document);
    // The stretch keeps the tiles packed at the top when the panel is taller than its list.
    list->addStretch(1);

    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("toolsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // widgetResizable makes the list follow the viewport's width; with the horizontal bar off, the
    // list scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Neither the viewport nor the content paints a background, so the panel's stylesheet colour
    // shows through both.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 0, 0, 0); // the separating line
    layout->addWidget(scroll);
    return panel;
}

void EditorScreen::_refreshSidebar()
{
    // The tiles are refreshed only while the panel is visible; _toggleSidebar calls _rebuild,
    // which brings them up to date when the panel is shown again.
    _sidebar->setVisible(_showSidebar);
    if (!_showSidebar)
        return;
    for (const TileRule &rule : std::as_const(_tiles)) {
        rule.tile->setState(rule.enabled(), rule.active && rule.active(), rule.disabledHint);
    }
}

// ---- Document area ----

QWidget *EditorScreen::_buildDocumentArea()
{
    _documentArea = new DocumentArea(this);
    // The width is only stored here, so each resize costs no redraw.
    connect(_documentArea, &DocumentArea::widthChanged, this,
        [this](int width) { _documentAreaWidth = width; });
    // Pointer moves matter only while placing; each one then stores the hover point and redraws
    // through _setHoverPosition.
    connect(_documentArea, &DocumentArea::pointerMoved, this, [this](QPointF position) {
        if (_placementMode != PlacementMode::none)
            _setHoverPosition(position);
    });
    // Leaving redraws only when a hover point is set, so a pointer leaving outside placement
    // causes no rebuild.
    connect(_documentArea, &DocumentArea::pointerLeft, this, [this] {
        if (_hoverPosition)
            _setHoverPosition(std::nullopt);
    });
    // The event is accepted only when _onDocumentPointerSignal reports that it handled it.
    connect(_documentArea, &DocumentArea::wheelTurned, this, [this](QWheelEvent *wheel) {
        if (!_disposed && _onDocumentPointerSignal(wheel))
            wheel->accept();
    });
    _buildDocumentStack();
    return _documentArea;
}

void EditorScreen::_buildDocumentStack()
{
    // The welcome view's own open action starts the same open command as Cmd/Ctrl+O, unless the
    // screen is disposed.
    _welcomeView = new WelcomeView([this] {
        if (!_disposed)
            _startDetached(_openFile());
    });
    _documentArea->addLayer(_welcomeView);
    // The viewer goes below these when a document is open.
    _documentArea->addLayer(_buildDropOverlay());
    // The busy overlay is added last, so it lies above the drop overlay and the welcome view.
    _documentArea->addLayer(_buildBusyOverlay());
}

QWidget *EditorScreen::_buildBusyOverlay()
{
    // It stays hidden until _refreshDocumentArea shows it while _busy is set.
    _busyOverlay = new BusyOverlay;
    _busyOverlay->hide();
    connect(_busyOverlay, &BusyOverlay::cancelClicked, this, [this] {
        if (_disposed)
            return;
        // Cancel only sets _cancelRequested and redraws; the overlay stays up until _apply clears
        // _busy.
        _cancelRequested = true;
        _rebuild();
    });
    return _busyOverlay;
}

QWidget *EditorScreen::_buildDropOverlay()
{
    _dropOverlay = new DropOverlay;
    _dropOverlay->hide();
    return _dropOverlay;
}

void EditorScreen::_buildDocumentContents()
{
    const bool open = _controller->hasDocument();
    _welcomeView->setVisible(!open);
    // The viewer is kept while it shows the controller's current revision; e.g. a rebuild for a
    // hover move reuses it, while a new revision makes a new view.
    if (open && _viewer && _viewerRevision == _controller->revision())
        return;

    if (_viewer) {
        // The old view may still be delivering a signal; it goes once that is over.
        PdfViewerView *old = std::exchange(_viewer, nullptr);
        // Disconnecting first keeps any late signals from the old view away from the screen.
        disconnect(old, nullptr, this, nullptr);
        old->hide();
        old->deleteLater();
        // With -1, no revision matches until a new view has been made.
        _viewerRevision = -1;
    }
    if (!open)
        return;

    // A new view opens on the stored restore page and zoom, with the password that unlocks a
    // protected version, if one is set.
    const PdfViewerOptions options {
        .password = _viewerPassword.value_or(QString()),
        .firstPage = _controller->restorePage(),
        .firstZoom = _controller->zoomLevel(),
    };
    // Each new view gets the same _viewerController, which _zoomBy, _pageIndex and _onViewerLoaded
    // use to reach the current view.
    _viewer = new PdfViewerView(_controller->bytes(), options, _viewerController);
    _viewer->setObjectName(QStringLiteral("pdfViewer"));
    _viewerRevision = _controller->revision();
    connect(_viewer, &PdfViewerView::documentLoaded, this, &EditorScreen::_onViewerLoaded);
    // A view that cannot load the bytes reports it as an error toast; the screen itself stays as
    // it is.
    connect(_viewer, &PdfViewerView::documentLoadFailed, this,
        [this](PdfLoadFailure, const QString &description) {
            if (!_disposed)
                AppToast::error(this, description);
        });
    connect(_viewer, &PdfViewerView::currentPageChanged, this, &EditorScreen::_onViewerPageChanged);
    connect(_viewer, &PdfViewerView::zoomChanged, this, &EditorScreen::_onViewerZoomChanged);
    connect(_viewer, &PdfViewerView::tapped, this, [this](int page, QPointF position) {
        if (!_disposed)
            _onDocumentTap(page, position);
    });
    connect(_viewer, &PdfViewerView::textSelectionChanged, this, [this](const QString &text) {
        if (!_disposed)
            _onTextSelectionChanged(text);
    });
    _documentArea->addLayer(_viewer);
    // Lowering puts the viewer beneath the welcome, drop and busy layers added when the stack was
    // built.
    _viewer->lower();
    _documentArea->watch(_viewer->viewport());
    _viewer->show();
}

void EditorScreen::_refreshDocumentArea()
{
    // The contents are updated first, so the overlays below are set over the current view.
    _buildDocumentContents();
    const bool placing = _placementMode != PlacementMode::none;
    // Tracking is on only while placing, the only time pointerMoved has an effect.
    _documentArea->setTracking(placing);
    _dropOverlay->setDocumentOpen(_controller->hasDocument());
    _dropOverlay->setVisible(_dragHovering);
    _busyOverlay->setState(_busyMessage, _progress);
    // _busyMessage and _progress are passed even while hidden, so the overlay shows current text
    // the moment _busy is set.
    _busyOverlay->setVisible(_busy);
    _escapeShortcut->setEnabled(placing);
}

// Each change of the hover point redraws the whole screen.
void EditorScreen::_setHoverPosition(std::optional<QPointF> position)
{
    if (_disposed)
        return;
    _hoverPosition = position;
    _rebuild();
}

// ---- Viewer reports ----

void EditorScreen::_onViewerLoaded(int pageCount)
{
    if (_disposed)
        return;
    // The page count comes from the loaded view, before any inspection result arrives.
    _controller->setPageCount(pageCount);
    if (!_pendingRestorePage)
        return;
    const int page = *_pendingRestorePage;
    // Page 1 needs no jump, and a page past the end, e.g. 7 of 5, cannot be reached; either way
    // the pending page is dropped.
    if (page < 2 || page > pageCount) {
        _pendingRestorePage.reset();
        return;
    }
    // After the jump, _pendingRestorePage stays set until the view reports that page in
    // _onViewerPageChanged.
    _viewerController->jumpToPage(page);
    _setCurrentPage(page);
}

void EditorScreen::_onViewerPageChanged(int page)
{
    if (_disposed)
        return;
    // While an edit's page is pending, the new view's own reports are not the user's moves.
    if (!_pendingRestorePage)
        _setCurrentPage(page);
    else if (page == *_pendingRestorePage)
        _pendingRestorePage.reset();
}

void EditorScreen::_onViewerZoomChanged(double zoom)
{
    if (_disposed)
        return;
    // The stored zoom becomes firstZoom of the next view, so a rebuilt viewer keeps the user's
    // zoom.
    _controller->setZoomLevel(zoom);
    // Only placement mode needs a redraw on zoom; outside it, nothing that _rebuild updates
    // depends on the zoom.
    if (_placementMode != PlacementMode::none)
        _rebuild();
}

void EditorScreen::_setCurrentPage(int page)
{
    // Reporting the page that is already stored does not cause a redraw.
    if (page == _controller->storedRestorePage())
        return;
    _controller->setRestorePage(page);
    _rebuild();
}

void EditorScreen::_onTextSelectionChanged(const QString &selection)
{
    // A selection of only whitespace counts as no selection and clears both fields.
    if (!selection.trimmed().isEmpty()) {
        _selectedText = selection;
        // The page is taken from the viewer's current page, counting from 0; e.g. page 3 is stored
        // as 2.
        _selectedTextPage = _viewerController->pageNumber() - 1;
    } else {
        _selectedText.reset();
        _selectedTextPage.reset();
    }
}

// ---- Zoom and panels ----

void EditorScreen::_zoomBy(double delta)
{
    // Steps from the viewer's own zoom; e.g. 1.0 + 0.25 gives 1.25, and a step past a limit stops
    // at that limit.
    const double zoom = std::clamp(_viewerController->zoomLevel() + delta,
        PdfViewerController::minimumZoom, PdfViewerController::maximumZoom);
    _viewerController->setZoomLevel(zoom);
    // The zoom is set on the viewer and on the controller alike, so a later view starts at it too.
    _controller->setZoomLevel(zoom);
    _rebuild();
}

double EditorScreen::_viewerScale() const
{
    const double zoom = _controller->zoomLevel();
    // Falls back to 1.0 for a stored zoom that is NaN, infinite, zero or negative.
    return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
}

void EditorScreen::_toggleThumbnails()
{
    _showThumbnails = !_showThumbnails;
    _rebuild();
    // Thumbnails are rendered only when they are switched on and none are cached yet.
    if (_showThumbnails && _thumbnails.isEmpty())
        _startDetached(_renderThumbnails(_controller->bytes()));
}

void EditorScreen::_toggleSidebar()
{
    _showSidebar = !_showSidebar;
    _rebuild();
}

} // namespace papyrion
