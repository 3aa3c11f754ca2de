#pragma once

#include "services/form_field_info.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace papyrion {

class PdfViewerView;

// The editors of a form's fields over a viewer's pages: each widget of a fillable field gets one
// at its place and size, with the zoom and the page's rotation, for the pages in view only. A
// field shows a light tint over the page's own drawing while it is idle; its editor is drawn
// (white, its value in dark text) while it has the keyboard or holds a value not yet filled;
// drop-downs and lists always draw their own value.
// Text boxes take a line edit or, multi-line, a text area; check boxes and radio buttons a
// toggle; combo boxes a drop-down (editable when the field takes other text); list boxes a list
// of single or multiple selection. Read-only fields show a grey tint that says so when hovered.
//
// Tab and Shift+Tab move through the fillable widgets in the pages' tab order, across pages,
// scrolling the next one into view. Leaving a text field (or pressing Return in a line), or
// choosing in any other editor, reports that field's new value with fieldChanged; the overlay
// fills nothing itself. Interface thread only; it lives on the view's viewport and goes with it.
class FormFieldOverlay : public QObject
{
    Q_OBJECT

public:
    explicit FormFieldOverlay(PdfViewerView *view);
    ~FormFieldOverlay() override;

    // The fields of the version the view shows; those that are not fillable are left out.
    void setFields(const QList<FormFieldInfo> &fields);
    const QList<FormFieldInfo> &fields() const { return _fields; }

    // Where the keyboard is: a widget (0-based in its field) of a field, and the text its editor
    // holds that the field does not (none when it holds the field's value).
    struct Focus
    {
        QString key;
        int widget = 0;
        std::optional<QString> draft;
    };
    // None while no editor has the keyboard.
    std::optional<Focus> focus() const;
    // Gives focus's editor the keyboard, with its draft, as soon as the fields are set and the
    // view has loaded; a field that is gone is skipped.
    void restoreFocus(const Focus &focus);

    // Gives the next (or, backward, the previous) fillable widget in tab order the keyboard,
    // after the one that has it, or from the first one of the current page. False without one.
    bool focusNext(bool forward = true);

    // Reports the value typed into the editor with the keyboard, as leaving it would, so a
    // save does not leave it behind; nothing when it holds the field's value.
    void commitDraft();

    // The editor of a field's widget while its page is in view; null otherwise.
    QWidget *editorFor(const QString &key, int widget = 0) const;

Q_SIGNALS:
    // The user gave field a new value; values holds that value alone.
    void fieldChanged(const papyrion::FormFieldInfo &field, const papyrion::FormValues &values);
    // The editors are in place for the fields just set (tests wait for it).
    void fieldsShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A widget of a field: indices into _fields and its widgets.
    struct Entry
    {
        int field = -1;
        int widget = 0;

        bool operator==(const Entry &) const = default;
    };
    static quint64 idOf(const Entry &entry)
    {
        return (quint64(entry.field) << 32) | quint32(entry.widget);
    }

    // Places the editors of the pages in view, makes the missing ones and drops the others
    // (except the one with the keyboard).
    void refresh();
    QWidget *makeEditor(const Entry &entry);
    void place(QWidget *editor, const Entry &entry);
    void dropEditor(quint64 id);
    std::optional<Entry> entryOf(const QObject *editor) const;
    std::optional<Entry> focusedEntry() const;
    void focusEntry(const Entry &entry);
    void applyPendingFocus();

    // What an editor holds now, as its field with that value.
    FormFieldInfo valueOf(QWidget *editor, const Entry &entry) const;
    // Reports the editor's value when it differs from the field's.
    void report(QWidget *editor);
    // An editor of text keeps its look (drawn, not tinted) while it holds a value not yet filled.
    void markDraft(QWidget *editor);

    PdfViewerView *_view;
    QList<FormFieldInfo> _fields;
    QHash<int, QList<Entry>> _byPage; // every widget, by 0-based page
    QList<Entry> _order; // the fillable widgets in tab order
    QHash<quint64, QPointer<QWidget>> _editors;
    std::optional<Focus> _pendingFocus;
    bool _fieldsSet = false;
};

} // namespace papyrion
