#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QPlainTextEdit;

namespace papyrion {

// "Add note": the text of a note, on up to four visible lines (Enter starts a new line). "Add"
// answers the text trimmed, and does nothing while it is blank; "Cancel", Escape or closing
// answer nothing. Given a note's text, it is "Edit note": the text to change, the byline (author
// and time) under it, and "Save" in place of "Add".
class NoteDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int visibleLines = 4;

    explicit NoteDialog(QWidget *parent = nullptr);
    NoteDialog(const QString &text, const QString &byline, QWidget *parent = nullptr);

    // The trimmed text once "Add" accepted it; none otherwise.
    std::optional<QString> note() const { return _note; }

private:
    void _submit();

    QPlainTextEdit *_text = nullptr;
    std::optional<QString> _note;
};

} // namespace papyrion
