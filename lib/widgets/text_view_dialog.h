#pragma once

#include <QDialog>
#include <QString>

namespace papyrion {

// Shows a document's text under title: a line with its word and character counts, the whole
// text selectable in a scrollable box, "Copy" (the whole text to the clipboard, with a toast;
// the dialog stays open) and "Close".
class TextViewDialog : public QDialog
{
    Q_OBJECT

public:
    TextViewDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    // "{words} words · {characters} characters": words are the pieces of the trimmed text
    // between runs of white space (0 for blank text); characters are the UTF-16 code units of
    // the whole text.
    static QString countsLine(const QString &text);

private:
    void _copy();

    QString _text;
};

} // namespace papyrion
