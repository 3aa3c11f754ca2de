/*
 * Lays live editing widgets over a PDF viewer's viewport, one for each visible widget of each
 * fillable form field, and reports edits as changed form values. setFields keeps the fillable
 * fields, indexes every (field, widget) pair by page and builds the tab order of the editable
 * ones. refresh() creates editors for the pages in view, positions them from each widget's page
 * rectangle, and deletes those scrolled out of view, except the one that has the keyboard. Edits
 * pass through valueOf and report(), which emits fieldChanged only when the value differs from the
 * field's and then treats the new value as the field's own. Focus can be saved as key, widget and
 * draft text, and restored once the fields and the document are loaded.
 */
#include "widgets/form_field_overlay.h"

#include "widgets/pdf_viewer_view.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace papyrion {

namespace {

// The accent used for tints, frames and focus; the style sheet repeats it as #2563eb and as
// rgba(37, 99, 235, …).
const QColor accent(37, 99, 235);
// Dynamic property set on a text editor once its text has been typed; the style sheet's
// [draft="true"] selectors then keep it opaque, with visible text, after it loses the focus.
const char *const draftProperty = "draft";

// Idle: a tint over the page's own drawing of the field, its text left to the page. With the
// keyboard, or holding a draft: white, with the value in dark text and an accent frame.
const QString editorStyle = QStringLiteral(
    "QLineEdit, QPlainTextEdit {"
    "  background: rgba(37, 99, 235, 34); color: transparent; border: 1px solid transparent;"
    "  border-radius: 0; padding: 0 2px; selection-background-color: #2563eb;"
    "  selection-color: white; }"
    "QLineEdit:hover, QPlainTextEdit:hover { background: rgba(37, 99, 235, 60); }"
    "QLineEdit:focus, QPlainTextEdit:focus, QLineEdit[draft=\"true\"],"
    "QPlainTextEdit[draft=\"true\"] {"
    "  background: white; color: #111827; border: 1px solid #2563eb; }"
    // A drop-down shows its own value: the page draws it in no one way.
    "QComboBox { combobox-popup: 0; background: rgb(232, 239, 253); color: #111827;"
    "  border: 1px solid rgba(37, 99, 235, 90); border-radius: 0; padding: 0 2px; }"
    "QComboBox:focus, QComboBox:on { background: white; border: 1px solid #2563eb; }"
    "QComboBox::drop-down { border: none; width: 14px; }"
    "QComboBox::down-arrow { image: url(:/papyrion/theme/combo_arrow.svg); width: 9px;"
    "  height: 9px; }"
    "QComboBox QAbstractItemView { background: white; color: #111827; border: 1px solid #2563eb;"
    "  selection-background-color: #dbeafe; selection-color: #111827; }"
    "QListWidget { background: rgb(239, 244, 255); color: #111827;"
    "  border: 1px solid rgba(37, 99, 235, 90); border-radius: 0; padding: 0; }"
    "QListWidget:focus { border: 1px solid #2563eb; }"
    "QListWidget::item:selected { background: #2563eb; color: white; }");

// A check box or a radio button: a tint over the page's drawing, a frame while it has the
// keyboard, and the mark it will have until the page shows the filled value.
class FieldToggle : public QAbstractButton
{
public:
    // shownOn is the state the page's drawing shows; the button starts checked to match it, so
    // nothing extra is painted until the user clicks.
    FieldToggle(bool radio, bool shownOn, QWidget *parent)
        : QAbstractButton(parent)
        , _radio(radio)
        , _shownOn(shownOn)
    {
        setCheckable(true);
        setChecked(shownOn);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset keeps antialiased one-pixel lines inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor tint = accent;
        // Hovering deepens the tint from alpha 34 to 60, as in the style sheet.
        tint.setAlpha(underMouse() ? 60 : 34);
        painter.fillRect(box, tint);
        // Until the new version is drawn, the page shows the old state.
        if (isChecked() != _shownOn) {
            // Near-opaque white hides the page's stale drawing of the mark.
            painter.fillRect(box, QColor(255, 255, 255, 235));
            if (isChecked()) {
                // The marks scale with the shorter side: a 20×16 box gives a dot of radius 4 and a
                // tick pen of max(1.5, 1.92) = 1.92 pixels.
                const double side = std::min(box.width(), box.height());
                const QPointF centre = box.center();
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(17, 24, 39));
                if (_radio) {
                    painter.drawEllipse(centre, side * 0.25, side * 0.25);
                } else {
                    QPainterPath tick;
                    // The tick runs from the left of the centre down to below it and then up to
                    // the upper right, in fractions of the side.
                    tick.moveTo(centre + QPointF(-0.32, 0.0) * side);
                    tick.lineTo(centre + QPointF(-0.08, 0.26) * side);
                    tick.lineTo(centre + QPointF(0.34, -0.28) * side);
                    painter.setBrush(Qt::NoBrush);
                    painter.setPen(QPen(QColor(17, 24, 39), std::max(1.5, side * 0.12),
                        Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    painter.drawPath(tick);
                }
            }
        }
        if (hasFocus()) {
            painter.setPen(QPen(accent, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box);
        }
    }

    // Repaints on enter, because the tint depends on underMouse().
    void enterEvent(QEnterEvent *event) override
    {
        QAbstractButton::enterEvent(event);
        update();
    }

    // Repaints on leave, to drop the hover tint.
    void leaveEvent(QEvent *event) override
    {
        QAbstractButton::leaveEvent(event);
        update();
    }

    // A chosen radio button stays chosen when clicked again.
    void nextCheckState() override
    {
        // clicked still fires on a chosen radio; report() then finds no change and emits nothing.
        if (!_radio || !isChecked())
            setChecked(!isChecked());
    }

private:
    bool _radio;
    bool _shownOn;
};

// A drop-down that, on a page shown turned, leaves its idle value to the page (its own text
// would run across the field's narrow side).
class FieldCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;

    // Repaints only when the state changes, since place() calls this on every placement.
    void setTurned(bool turned)
    {
        if (turned != _turned) {
            _turned = turned;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Normal drawing when the page is not turned, when the combo is focused, or while its list
        // is open; otherwise only a tint, leaving the text to the page.
        if (!_turned || hasFocus() || view()->isVisible()) {
            QComboBox::paintEvent(event);
            return;
        }
        QColor tint = accent;
        tint.setAlpha(underMouse() ? 60 : 34);
        QPainter(this).fillRect(rect(), tint);
    }

private:
    bool _turned = false;
};

// A field that cannot be changed: a grey tint, and its tooltip says why.
class ReadOnlyMark : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Slate grey at a low alpha, so the page's drawing stays readable beneath it.
        QPainter(this).fillRect(rect(), QColor(100, 116, 139, 40));
    }
};

// Rounds to whole pixels and keeps the result between 6 and 48: 3.2 gives 6, 13.6 gives 14, and 60
// gives 48.
int fontPixels(double pixels)
{
    return std::clamp(int(std::lround(pixels)), 6, 48);
}

} // namespace

// Owned by the viewport, so it goes with it; pagesMoved and documentLoaded re-run refresh() to
// re-place the editors.
FormFieldOverlay::FormFieldOverlay(PdfViewerView *view)
    : QObject(view->viewport())
    , _view(view)
{
    connect(view, &PdfViewerView::pagesMoved, this, &FormFieldOverlay::refresh);
    connect(view, &PdfViewerView::documentLoaded, this, &FormFieldOverlay::refresh);
    // Tab on the page itself goes to the fields of the current page.
    view->installEventFilter(this);
}

FormFieldOverlay::~FormFieldOverlay() = default;

void FormFieldOverlay::setFields(const QList<FormFieldInfo> &fields)
{
    // keys() is a list made before the loop, so removing entries inside it is fine; the editors go
    // first because their ids index positions in the old field list.
    for (const quint64 id : _editors.keys())
        dropEditor(id);
    _editors.clear();
    _fields = fields;
    // Non-fillable fields are dropped before indexing, so Entry indices count only fillable ones.
    _fields.removeIf([](const FormFieldInfo &field) { return !field.fillable(); });
    _byPage.clear();
    _order.clear();
    for (int f = 0; f < _fields.size(); ++f) {
        const FormFieldInfo &field = _fields.at(f);
        for (int w = 0; w < field.widgets.size(); ++w) {
            // Every widget, read-only ones included, gets an overlay on its page; only editable
            // ones enter the tab order.
            _byPage[field.widgets.at(w).page.value].append({f, w});
            if (!field.readOnly)
                _order.append({f, w});
        }
    }
    // A stable sort by page, then tabIndex, with equal keys kept in field order; entries on pages
    // 2, 1, 1 with tab indices 0, 5, 3 end up as page 1 (3), page 1 (5), page 2 (0).
    std::stable_sort(_order.begin(), _order.end(), [this](const Entry &a, const Entry &b) {
        const FormWidgetInfo &p = _fields.at(a.field).widgets.at(a.widget);
        const FormWidgetInfo &q = _fields.at(b.field).widgets.at(b.widget);
        return p.page != q.page ? p.page.value < q.page.value : p.tabIndex < q.tabIndex;
    });
    // Until this is set, refresh() does nothing and a pending focus request waits.
    _fieldsSet = true;
    refresh();
    Q_EMIT fieldsShown();
}

void FormFieldOverlay::refresh()
{
    const std::optional<std::pair<PageIndex, PageIndex>> pages = _view->pagesInView();
    // Nothing to do before setFields or while no page is in view.
    if (!_fieldsSet || !pages)
        return;
    QSet<quint64> shown;
    // The page range is inclusive at both ends.
    for (int page = pages->first.value; page <= pages->second.value; ++page) {
        for (const Entry &entry : _byPage.value(page)) {
            const quint64 id = idOf(entry);
            shown.insert(id);
            // operator[] inserts a null pointer for a new id; a QPointer also reads null once its
            // editor has been deleted elsewhere; either way a fresh editor is made.
            QPointer<QWidget> &editor = _editors[id];
            if (!editor)
                editor = makeEditor(entry);
            place(editor, entry);
        }
    }
    const std::optional<Entry> focused = focusedEntry();
    for (const quint64 id : _editors.keys()) {
        if (shown.contains(id))
            continue;
        // The editor with the keyboard stays, out of sight, until the keyboard leaves it.
        if (QWidget *editor = _editors.value(id); editor && focused && idOf(*focused) == id)
            place(editor, *focused);
        else
            dropEditor(id);
    }
    // A focus request that arrived before the fields or the document can be carried out now.
    applyPendingFocus();
}

void FormFieldOverlay::place(QWidget *editor, const Entry &entry)
{
    const FormFieldInfo &field = _fields.at(entry.field);
    const FormWidgetInfo &widget = field.widgets.at(entry.widget);
    // The field's rectangle in viewport pixels, as the page is drawn.
    const QRectF shown = _view->viewRect(widget.page, widget.bounds);
    // Pixels per point, whichever way the page is turned.
    const double points = widget.bounds.width() * widget.bounds.height();
    // The area ratio gives the scale whatever the rotation: a 100×20-point field shown 40×200
    // pixels gives sqrt(8000 / 2000) = 2, and is turned, since the wide field is shown tall.
    const double scale = points > 0 ? std::sqrt(shown.width() * shown.height() / points) : 1.0;
    // On a page shown a quarter turn, the field's lines run up or down the screen.
    const bool turned
        = (shown.width() > shown.height()) != (widget.bounds.width() > widget.bounds.height());
    // The thickness across the field's lines: the shown width when turned, the height otherwise;
    // 40 in the example above.
    const double thickness = turned ? shown.width() : shown.height();
    const bool tall = field.multiLine || field.kind == FormFieldKind::listBox;
    const bool line
        = !tall && (field.kind == FormFieldKind::text || field.kind == FormFieldKind::combo);
    const int pixels
        = fontPixels(tall ? 10 * scale : std::clamp(0.62 * thickness, 8 * scale, 14 * scale));
    QRectF area = shown;
    if (line && turned && editor->hasFocus()) {
        // Typing runs across the screen: the editor lies across the field's start meanwhile.
        area = QRectF(
            shown.left(), shown.top(), std::max(shown.height(), 8.0 * pixels), pixels * 1.5);
    } else if (line && !turned && shown.height() < pixels * 1.5) {
        // Some forms give a line a rectangle thinner than its text: the editor grows round its
        // middle to take one line.
        const double height = pixels * 1.5;
        // Example: 25-pixel text needs 37.5 pixels, so a field 20 pixels high centred at y = 100
        // gets the band from 81.25 to 118.75.
        area = QRectF(shown.left(), shown.center().y() - height / 2, shown.width(), height);
    }
    // Geometry and font are set only when they change, so a refresh with nothing moved causes no
    // relayout.
    if (editor->geometry() != area.toAlignedRect())
        editor->setGeometry(area.toAlignedRect());
    if (editor->font().pixelSize() != pixels) {
        QFont font = editor->font();
        font.setPixelSize(pixels);
        editor->setFont(font);
    }
    // dynamic_cast, because FieldCombo and FieldToggle declare no Q_OBJECT, so qobject_cast could
    // not tell them apart from their Qt base classes.
    if (auto *combo = dynamic_cast<FieldCombo *>(editor))
        combo->setTurned(turned);
}

QWidget *FormFieldOverlay::makeEditor(const Entry &entry)
{
    const FormFieldInfo &field = _fields.at(entry.field);
    QWidget *viewport = _view->viewport();
    QWidget *editor = nullptr;
    // Returns early: no style sheet, focus policy or event filter, so the mark takes no keyboard
    // and never reaches report() through events.
    if (field.readOnly) {
        editor = new ReadOnlyMark(viewport);
        editor->setToolTip(tr("%1 — read-only: this field cannot be changed.").arg(field.label));
        editor->show();
        return editor;
    }
    switch (field.kind) {
    case FormFieldKind::text:
        if (field.multiLine) {
            auto *area = new QPlainTextEdit(field.text, viewport);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->document()->setDocumentMargin(1);
            // textChanged also fires for programmatic changes such as a restored draft; markDraft
            // returns at once after the first time.
            connect(area, &QPlainTextEdit::textChanged, this, [this, area] { markDraft(area); });
            editor = area;
        } else {
            auto *line = new QLineEdit(field.text, viewport);
            if (field.maxLength > 0)
                line->setMaxLength(field.maxLength);
            // The cursor goes to the start, so a long value shows its beginning.
            line->setCursorPosition(0);
            // textEdited fires only for typing, not for setText; Return reports at once, and
            // otherwise the value is reported on FocusOut.
            connect(line, &QLineEdit::textEdited, this, [this, line] { markDraft(line); });
            connect(line, &QLineEdit::returnPressed, this, [this, line] { report(line); });
            editor = line;
        }
        break;
    case FormFieldKind::checkBox:
    case FormFieldKind::radio: {
        const bool radio = field.kind == FormFieldKind::radio;
        // A radio widget is on when the field's value equals its export value; an empty value
        // turns none of them on.
        const bool on = radio
            ? !field.text.isEmpty() && field.widgets.at(entry.widget).exportValue == field.text
            : field.checked;
        auto *toggle = new FieldToggle(radio, on, viewport);
        connect(toggle, &QAbstractButton::clicked, this, [this, toggle] { report(toggle); });
        editor = toggle;
        break;
    }
    case FormFieldKind::combo: {
        auto *combo = new FieldCombo(viewport);
        combo->addItems(field.options);
        combo->setEditable(field.editable);
        combo->setMaxVisibleItems(10);
        // −1 for a value that is not an option leaves no selection; an editable combo then shows
        // the value as its edit text.
        combo->setCurrentIndex(int(field.options.indexOf(field.text)));
        if (field.editable)
            combo->setEditText(field.text);
        // activated fires only for the user's picks; text typed into an editable combo is reported
        // on FocusOut.
        connect(combo, &QComboBox::activated, this, [this, combo] { report(combo); });
        editor = combo;
        break;
    }
    case FormFieldKind::listBox: {
        auto *list = new QListWidget(viewport);
        list->addItems(field.options);
        list->setSelectionMode(field.multiSelect ? QAbstractItemView::MultiSelection
                                                 : QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(field.values.contains(list->item(i)->text()));
        // Every selection change reports at once; report() emits nothing when the list equals the
        // field's.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { report(list); });
        editor = list;
        break;
    }
    case FormFieldKind::pushButton:
    case FormFieldKind::signature:
    case FormFieldKind::other:
        // Unlike read-only fields, these marks go on to get the style sheet, focus policy and
        // filter below.
        editor = new ReadOnlyMark(viewport);
        break;
    }
    editor->setStyleSheet(editorStyle);
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setToolTip(field.label);
    editor->setAccessibleName(field.label);
    editor->installEventFilter(this);
    // An editable combo's line edit receives the keys and focus events itself, so it is filtered
    // too; entryOf maps it to the combo as a descendant.
    if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    editor->show();
    return editor;
}

void FormFieldOverlay::dropEditor(quint64 id)
{
    // take() removes the map entry even when the widget was already deleted.
    const QPointer<QWidget> editor = _editors.take(id);
    if (!editor)
        return;
    editor->removeEventFilter(this);
    // The filter and connections are removed before deleting, so events sent while the editor is
    // torn down, such as losing the focus, no longer reach this object.
    editor->disconnect(this);
    delete editor.data();
}

std::optional<FormFieldOverlay::Entry> FormFieldOverlay::entryOf(const QObject *editor) const
{
    for (auto it = _editors.cbegin(); it != _editors.cend(); ++it) {
        const QWidget *shown = it.value();
        if (shown
            && (shown == editor || shown->isAncestorOf(qobject_cast<const QWidget *>(editor))))
            return Entry {int(it.key() >> 32), int(quint32(it.key()))};
    }
    return std::nullopt;
}

std::optional<FormFieldOverlay::Entry> FormFieldOverlay::focusedEntry() const
{
    const QWidget *focused = QApplication::focusWidget();
    return focused ? entryOf(focused) : std::nullopt;
}

std::optional<FormFieldOverlay::Focus> FormFieldOverlay::focus() const
{
    const std::optional<Entry> entry = focusedEntry();
    if (!entry)
        return std::nullopt;
    const FormFieldInfo &field = _fields.at(entry->field);
    // draft stays empty unless the editor's text differs from the field's.
    Focus focus {field.key, entry->widget, std::nullopt};
    QWidget *editor = _editors.value(idOf(*entry));
    // Only text and combo fields hold text that has not been reported yet; toggles and lists
    // report at once.
    if (field.kind == FormFieldKind::text || field.kind == FormFieldKind::combo) {
        const FormFieldInfo now = valueOf(editor, *entry);
        if (now.text != field.text)
            focus.draft = now.text;
    }
    return focus;
}

void FormFieldOverlay::restoreFocus(const Focus &focus)
{
    _pendingFocus = focus;
    applyPendingFocus();
}

void FormFieldOverlay::applyPendingFocus()
{
    if (!_pendingFocus || !_fieldsSet || !_view->isLoaded())
        return;
    // Taken out before use, so each request is tried once, and one whose key and widget are not
    // found is dropped.
    const Focus wanted = *std::exchange(_pendingFocus, std::nullopt);
    const auto found = std::find_if(_order.cbegin(), _order.cend(), [&](const Entry &entry) {
        return _fields.at(entry.field).key == wanted.key && entry.widget == wanted.widget;
    });
    // Read-only widgets are not in _order, so they are never focused this way.
    if (found == _order.cend())
        return;
    focusEntry(*found);
    QWidget *editor = _editors.value(idOf(*found));
    if (!editor || !wanted.draft)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(*wanted.draft);
        // setText emits no textEdited, so the draft style is set here by hand.
        markDraft(line);
    } else if (auto *area = qobject_cast<QPlainTextEdit *>(editor)) {
        area->setPlainText(*wanted.draft);
        // textChanged already marked the area as a draft; the cursor goes to the end of the
        // restored text.
        area->moveCursor(QTextCursor::End);
    } else if (auto *combo = qobject_cast<QComboBox *>(editor); combo && combo->isEditable()) {
        combo->setEditText(*wanted.draft);
    }
}

void FormFieldOverlay::focusEntry(const Entry &entry)
{
    const FormWidgetInfo &widget = _fields.at(entry.field).widgets.at(entry.widget);
    const QRect area = _view->viewRect(widget.page, widget.bounds).toAlignedRect();
    // Scrolls only when the field is not wholly inside the viewport.
    if (!_view->viewport()->rect().contains(area))
        _view->revealArea(widget.page, widget.bounds); // makes its editor on the way
    QPointer<QWidget> &editor = _editors[idOf(entry)];
    // Fallback for when no editor exists yet for this entry.
    if (!editor) {
        editor = makeEditor(entry);
        place(editor, entry);
    }
    editor->setFocus(Qt::TabFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(editor.data()))
        line->selectAll();
}

bool FormFieldOverlay::focusNext(bool forward)
{
    if (_order.isEmpty())
        return false;
    qsizetype at = -1;
    if (const std::optional<Entry> focused = focusedEntry())
        at = _order.indexOf(*focused);
    if (at < 0) {
        // From the page in view: its first field, or the last one before it going back.
        const int page = _view->currentPage().value_or(PageIndex(0)).value;
        const auto first = std::find_if(_order.cbegin(), _order.cend(), [&](const Entry &entry) {
            return _fields.at(entry.field).widgets.at(entry.widget).page.value >= page;
        });
        at = first - _order.cbegin();
        // Going forward starts one before the first field on or after the page, so the step below
        // lands on it; going back lands on the last field before it.
        at = forward ? at - 1 : at;
    }
    const qsizetype count = _order.size();
    // Wraps both ways: with 5 entries, 4 forward gives 0, and 0 backward gives (−1 % 5 + 5) % 5 =
    // 4; with no field on or after the page, the start is 5, so forward gives 0 and backward gives
    // 4.
    const qsizetype next = ((forward ? at + 1 : at - 1) % count + count) % count;
    focusEntry(_order.at(next));
    return true;
}

QWidget *FormFieldOverlay::editorFor(const QString &key, int widget) const
{
    for (int f = 0; f < _fields.size(); ++f) {
        // Uses the first field with this key; the result is null when no field has the key or that
        // widget has no editor.
        if (_fields.at(f).key == key)
            return _editors.value(idOf({f, widget}));
    }
    return nullptr;
}

FormFieldInfo FormFieldOverlay::valueOf(QWidget *editor, const Entry &entry) const
{
    // Starts from a copy of the field and overwrites only the value its editor holds.
    FormFieldInfo value = _fields.at(entry.field);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        value.text = line->text();
    } else if (auto *area = qobject_cast<QPlainTextEdit *>(editor)) {
        value.text = area->toPlainText();
    } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        value.text = combo->currentText();
    } else if (auto *list = qobject_cast<QListWidget *>(editor)) {
        value.values.clear();
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected())
                value.values.append(list->item(i)->text());
        }
        // text becomes the first selected item, or empty when none is selected.
        value.text = value.values.value(0);
    } else if (auto *toggle = dynamic_cast<FieldToggle *>(editor)) {
        if (value.kind == FormFieldKind::radio) {
            // An unchecked radio leaves text as it was: the group's value belongs to whichever
            // widget holds it.
            if (toggle->isChecked())
                value.text = value.widgets.at(entry.widget).exportValue;
        } else {
            value.checked = toggle->isChecked();
        }
    }
    return value;
}

void FormFieldOverlay::report(QWidget *editor)
{
    const std::optional<Entry> entry = entryOf(editor);
    if (!entry)
        return;
    const FormFieldInfo &field = _fields.at(entry->field);
    const FormFieldInfo now = valueOf(editor, *entry);
    FormValues values;
    switch (field.kind) {
    case FormFieldKind::text:
        if (now.text != field.text)
            values.texts.insert(field.key, now.text);
        break;
    case FormFieldKind::checkBox:
        if (now.checked != field.checked)
            values.checks.insert(field.key, now.checked);
        break;
    case FormFieldKind::radio:
        if (now.text != field.text)
            values.radios.insert(field.key, now.text);
        break;
    case FormFieldKind::combo:
        if (now.text != field.text)
            values.choices.insert(field.key, now.text);
        break;
    case FormFieldKind::listBox:
        if (now.values != field.values)
            values.lists.insert(field.key, now.values);
        break;
    case FormFieldKind::pushButton:
    case FormFieldKind::signature:
    case FormFieldKind::other:
        break;
    }
    // Nothing is reported when nothing changed, for example on a FocusOut with no edit, or a
    // second click on a chosen radio.
    if (values == FormValues {})
        return;
    // What is reported is what the field holds from now on, until the next version re-reads it.
    _fields[entry->field] = now;
    Q_EMIT fieldChanged(field, values);
}

// Reports the focused editor's value now, without waiting for the editor to lose the keyboard.
void FormFieldOverlay::commitDraft()
{
    if (const std::optional<Entry> entry = focusedEntry()) {
        if (QWidget *editor = _editors.value(idOf(*entry)))
            report(editor);
    }
}

void FormFieldOverlay::markDraft(QWidget *editor)
{
    if (editor->property(draftProperty).toBool())
        return;
    editor->setProperty(draftProperty, true);
    // Unpolishing and polishing re-evaluate the style sheet, so the [draft] selector takes effect
    // at once.
    editor->style()->unpolish(editor);
    editor->style()->polish(editor);
}

bool FormFieldOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // On the view itself, only Tab and Backtab without Ctrl are taken, moving into the fields;
    // focusNext returns false when no field is editable, so the key then passes on.
    if (watched == _view) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                && !(key->modifiers() & Qt::ControlModifier))
                return focusNext(key->key() == Qt::Key_Tab);
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & Qt::ControlModifier)) {
            // The field left is reported as the keyboard leaves it (FocusOut).
            focusNext(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        break;
    }
    // Re-placing on a focus change switches a turned one-line editor between lying across the
    // field's start and filling the field, because place() checks hasFocus().
    case QEvent::FocusIn:
        if (const std::optional<Entry> entry = entryOf(watched)) {
            if (QWidget *editor = _editors.value(idOf(*entry)))
                place(editor, *entry);
        }
        break;
    case QEvent::FocusOut: {
        if (const std::optional<Entry> entry = entryOf(watched)) {
            if (QWidget *editor = _editors.value(idOf(*entry)))
                place(editor, *entry);
        }
        // A popup or another window takes the keyboard for a while; the value waits.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            break;
        const std::optional<Entry> entry = entryOf(watched);
        if (!entry)
            break;
        QWidget *editor = _editors.value(idOf(*entry));
        const FormFieldKind kind = _fields.at(entry->field).kind;
        // Text and combo values are committed when the keyboard leaves; the other kinds were
        // reported as they changed.
        if (editor && (kind == FormFieldKind::text || kind == FormFieldKind::combo))
            report(editor);
        break;
    }
    case QEvent::Wheel: {
        // The wheel scrolls the page; it changes a drop-down or a list only with the keyboard on
        // it.
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only a focused list keeps its wheel; every other editor, a focused drop-down included,
        // passes it to the viewport.
        if (!widget || (widget->hasFocus() && qobject_cast<QListWidget *>(widget)))
            break;
        auto *wheel = static_cast<QWheelEvent *>(event);
        // The position is mapped into viewport coordinates, so the view scrolls as if the wheel
        // were over the page.
        const QPointF at = widget->mapTo(_view->viewport(), wheel->position());
        QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
            wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
            wheel->source());
        QCoreApplication::sendEvent(_view->viewport(), &forwarded);
        // Consumed, so the editor itself neither scrolls nor changes its value.
        return true;
    }
    default:
        break;
    }
    return false;
}

} // namespace papyrion
