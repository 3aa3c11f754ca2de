/*
 * Looks up annotations for the viewer from lists stored per page. at scans one page's list from
 * the end for the first hit. bubbleText builds the hover text from the annotation's contents and a
 * byline.
 */
#include "widgets/page_annotations.h"

#include <QLocale>
#include <QStringList>

namespace papyrion {

std::optional<AnnotationInfo> PageAnnotations::at(PageIndex page, QPointF point) const
{
    // A page index outside the stored list, including one past a shorter list, simply has no
    // annotations.
    if (page.value < 0 || page.value >= _pages.size())
        return std::nullopt;
    const QList<AnnotationInfo> &annotations = _pages.at(page.value);
    // Scanning in reverse makes the last drawn, topmost annotation win where several overlap.
    for (auto it = annotations.crbegin(); it != annotations.crend(); ++it) {
        // adjusted grows the bounds by 1 on every side, so a point just outside the edge still
        // hits.
        if ((it->isNote() || !it->contents.isEmpty())
            && it->bounds.adjusted(-1, -1, 1, 1).contains(point))
            return *it;
    }
    return std::nullopt;
}

QString PageAnnotations::bubbleText(const AnnotationInfo &annotation)
{
    QStringList byline;
    if (!annotation.author.isEmpty())
        byline.append(annotation.author);
    if (annotation.modified.isValid())
        byline.append(QLocale().toString(annotation.modified.toLocalTime(), QLocale::ShortFormat));
    QStringList parts;
    if (!annotation.contents.isEmpty())
        parts.append(annotation.contents);
    // With neither text nor byline the join gives an empty string.
    if (!byline.isEmpty())
        parts.append(byline.join(QStringLiteral(" · ")));
    return parts.join(QLatin1Char('\n'));
}

} // namespace papyrion
