#pragma once

#include "pdf/annotation_list.h"
#include "pdf/page_index.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "screens/editor_context.h"

namespace papyrion {

class DocumentController;
class EditRunner;
class PdfViewerView;

// Reading and changing the annotations already on the pages: hands the viewer what it shows when
// the pointer rests on one, opens a note to read and edit ("Edit note") and deletes one
// annotation ("Delete annotation"). Annotations are named by page and by their place in the
// page's /Annots, as read for the version shown. Interface thread.
class AnnotationCommands : public QObject
{
    Q_OBJECT

public:
    explicit AnnotationCommands(const EditorContext &context);

    // Reads the annotations of the version shown on a worker and gives them to view (which may
    // go meanwhile); nothing when the document changed before they were read.
    QCoro::Task<> showIn(QPointer<PdfViewerView> view);
    // The annotations read for the version shown, by page; empty until read.
    const QList<QList<AnnotationInfo>> &annotations() const { return _annotations; }

    // Opens the note at index of a page's /Annots in the note dialog; a changed text makes the
    // version "Edit note". Nothing for an annotation that is not a note.
    QCoro::Task<> editNote(PageIndex page, int index);
    // "Delete annotation": a version without the annotation at index of the page's /Annots.
    QCoro::Task<> deleteAnnotation(PageIndex page, int index);

Q_SIGNALS:
    // The annotations of the version shown were read.
    void annotationsRead();

private:
    const AnnotationInfo *_find(PageIndex page, int index) const;

    DocumentController *_document;
    EditRunner *_runner;
    QPointer<QWidget> _host;
    QList<QList<AnnotationInfo>> _annotations;
    qint64 _revision = -1; // the document revision _annotations were read for
};

} // namespace papyrion
