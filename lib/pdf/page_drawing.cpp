#include "pdf/page_drawing.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_number.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace papyrion {

void flattenAnnotations(PdfDocument &document)
{
    bool annotated = false;
    for (int i = 0, count = document.pageCount(); i < count && !annotated; ++i)
        annotated = document.annotationCount(i) > 0;
    if (!annotated)
        return;
    // Form fields waiting for their appearances (NeedAppearances) get them first; otherwise
    // qpdf would leave them out of the flattened page.
    QPDFAcroFormDocumentHelper(document.qpdf()).generateAppearancesIfNeeded();
    QPDFPageDocumentHelper(document.qpdf()).flattenAnnotations();
    // qpdf fills a field's value into its generated appearance only when it writes the stream,
    // and a copy to another document would take the stream without the value: write the
    // flattened document out and read it back.
    document = PdfDocument::load(document.save());
}

void appendPageDrawing(PdfDocument &output, PdfDocument &source, int sourceIndex)
{
    const PageBox box = source.pageBox(sourceIndex);
    const int rotation = source.rotation(sourceIndex);

    // Untransformed: the rotation stays a page attribute instead of being drawn in.
    auto form = source.page(sourceIndex).getFormXObjectForPage(false);
    form.getDict().replaceKey("/BBox",
        QPDFObjectHandle::newArray(
            QPDFObjectHandle::Rectangle(box.llx, box.lly, box.urx, box.ury)));
    auto drawing = output.qpdf().copyForeignObject(form);

    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Page", drawing);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    const QByteArray content
        = "q 1 0 0 1 " + pdfNumber(-box.llx) + " " + pdfNumber(-box.lly) + " cm /Page Do Q\n";

    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
        QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, box.width(), box.height())));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", output.qpdf().newStream(content.toStdString()));
    if (rotation != 0)
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
    output.qpdf().addPage(output.qpdf().makeIndirectObject(page), false);
}

} // namespace papyrion
