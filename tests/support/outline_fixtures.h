#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// Six pages ("Page 1" ... "Page 6") labelled i, ii, 1, 2, 3, 4, with seven bookmarks, each title
// starting with `tag`:
//   Cover -> 1 (/Dest, fit)          Preface -> 2 (GoTo action)
//   Chapter 1 -> 3 (name in /Dests)    Section 1.1 -> 4 (string in the /Names tree)
//                                      Section 1.2 -> 5 (/Dest with a position)
//   Chapter 2 -> 6                   Website (a web address, no page)
// Page 1 links to page 5 and to the name of Chapter 1.
QByteArray makeOutlinedPdf(const QString &tag = {});

// The outline as qpdf reads it (qpdf --json, destination names resolved here), one line per
// bookmark in reading order: two spaces per level, the title, ": " and the 1-based page, or
// "none" when it leads to no page. Empty, with a failure recorded, when qpdf fails.
QStringList qpdfOutline(const QByteArray &pdf);

// Every link that leads to a page of the document (/Dest or a GoTo action) as qpdf reads it:
// "{its page}>{the page it leads to}", 1-based, "none" for a page that is not in the document.
QStringList qpdfLinks(const QByteArray &pdf);

// Every named destination (/Dests and the /Names tree) as "{name}>{its 1-based page or none}".
QStringList qpdfNamedDestinations(const QByteArray &pdf);

// Every page's label from /PageLabels as qpdf reads them (qpdf --json); the plain page numbers
// when there are none.
QStringList qpdfPageLabels(const QByteArray &pdf);

} // namespace papyrion::test
