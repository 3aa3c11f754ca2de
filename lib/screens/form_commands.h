#pragma once

#include "services/form_field_info.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "screens/editor_context.h"

namespace papyrion {

class DocumentCommands;
class DocumentController;
class EditRunner;
class FormFieldOverlay;
class PdfViewerView;

// Filling the form on the page: puts the editors of the fields (FormFieldOverlay) on the viewer
// of every version, read anew for it, and makes one version per field the user changes there,
// "Fill " and the field's label, so undo takes back one field at a time. After such a version
// the new viewer keeps the old one's place, and the keyboard stays in the field it went to.
// Interface thread.
class FormCommands : public QObject
{
    Q_OBJECT

public:
    // Fills go through markup's fill, which the form dialog shares.
    FormCommands(const EditorContext &context, DocumentCommands &markup);
    ~FormCommands() override;

    // Reads the fields of the version shown on a worker and gives view their editors (view may
    // go meanwhile); nothing when the document changed before they were read.
    QCoro::Task<> showIn(QPointer<PdfViewerView> view);
    // The editors on the viewer shown now; null before the first viewer.
    FormFieldOverlay *overlay() const;

    // Fills field with values (its value alone) as the version "Fill {label}". Fills wait for
    // the edit running and for each other, and are made in the order asked.
    void fill(const FormFieldInfo &field, const FormValues &values);
    static QString fillLabel(const FormFieldInfo &field);
    // Fills the field being typed in, and waits for the fills asked for to be made: saving,
    // closing and printing then see every value typed.
    QCoro::Task<> commitTyping();

Q_SIGNALS:
    // The editors of the version shown are in place.
    void fieldsShown();
    // The fills asked for so far are made (or could not start).
    void drained();

private:
    struct Fill
    {
        QString label;
        FormValues values;
    };
    // Makes the waiting fills, one version each, while the runner takes them.
    QCoro::Task<> _drain();

    DocumentController *_document;
    EditRunner *_runner;
    DocumentCommands *_markup;
    QPointer<PdfViewerView> _view;
    QPointer<FormFieldOverlay> _overlay;
    QList<Fill> _waiting;
    bool _draining = false;
};

} // namespace papyrion
