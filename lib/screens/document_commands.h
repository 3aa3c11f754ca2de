#pragma once

#include "pdf/page_index.h"
#include "pdf/text_piece.h"
#include "services/form_field_info.h"
#include "services/markup_kind.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;

// The markup and document commands: marking the selected text, removing annotations, filling
// the form, watermarking, compressing, protecting with a password and removing it. It holds the
// text selected in the viewer, which the markup commands mark. Interface thread.
class DocumentCommands : public QObject
{
    Q_OBJECT

public:
    explicit DocumentCommands(const EditorContext &context);

    // Marks exactly the selected characters, one annotation per page of the selection; label
    // names the edit ("Highlight"). Warns instead while nothing is selected.
    QCoro::Task<> markSelection(MarkupKind kind, QString label);
    // "Remove annotations"; fails with the worker's sentence when there are none.
    QCoro::Task<> clearAnnotations();
    // Reads the form's fields (busy meanwhile), asks for their values in the form dialog and
    // fills them: "Fill form", or "Fill and flatten form". Warns when there are no fillable
    // fields. The dialogs of these commands are not opened while the editor is busy, and what
    // they answer is dropped when another document came in meanwhile.
    QCoro::Task<> fillForm();
    // Fills values (flattening the form too when asked) as the version label. The first fill of
    // a document whose form calculates with scripts (calculates) says so in its toast, whether
    // it comes from the dialog or from the page. coverDocument as in ApplyOptions.
    QCoro::Task<bool> applyFill(
        FormValues values, bool flatten, QString label, bool calculates, bool coverDocument = true);
    // Asks for text and opacity, then "Add watermark".
    QCoro::Task<> addWatermark();
    // "Compress", then reports the size before and after (compressionReport).
    QCoro::Task<> compress();
    // Asks for a password and permissions, then encrypts ("Protect with password"); the new
    // version carries the password. A version that is protected already is decrypted with its
    // own password and encrypted with the new one ("Change password").
    QCoro::Task<> protect();
    // "Remove password": a new version without encryption, "Password removed — done". Asks for
    // the owner password when the one the version was opened with does not own it (a document
    // with permissions only); warns "This document is not protected." without encryption.
    QCoro::Task<> removePassword();

    // What a form relies on that the editor does not run: an XFA form's fields, said when it is
    // opened and instead of the form dialog; calculation scripts, said with the first fill of
    // the document.
    static QString xfaSentence();
    static QString calculationsSentence();
    // A new document was opened: its first fill says again what its scripts leave undone.
    void forgetFormNotices() { _calculationsTold = false; }

    // "Compressed: 1.9 MB → 1.4 MB (25% smaller)", or "Already compressed as far as it goes."
    // when nothing was saved. Sizes in bytes.
    static QString compressionReport(qint64 before, qint64 after);

    // The viewer's selection (or the current match of a search), page by page: its pages that
    // are not blank are kept.
    void setTextSelection(const QList<PageText> &selection);
    void clearTextSelection();
    const QList<PageText> &textSelection() const { return _selection; }
    // The selection's text, pages joined by a line feed; none when nothing is selected.
    std::optional<QString> selectedText() const;
    // The first page of the selection.
    std::optional<PageIndex> selectedTextPage() const;

private:
    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
    QList<PageText> _selection;
    bool _calculationsTold = false;
};

} // namespace papyrion
