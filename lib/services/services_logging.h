#pragma once

#include <QLoggingCategory>

// One category per service, all off below warnings unless enabled, e.g.
// QT_LOGGING_RULES="papyrion.*=true". Messages name what fell back and why, never a password or
// document content.
//   papyrion.services.tools   the outside tools: lookups, runs stopped, work folders left behind
//   papyrion.services.worker  the background worker: lossless paths that fell back to the library
//   papyrion.services.pdf     the PDF operations: failures read as answers
namespace papyrion {

Q_DECLARE_LOGGING_CATEGORY(lcTools)
Q_DECLARE_LOGGING_CATEGORY(lcWorker)
Q_DECLARE_LOGGING_CATEGORY(lcPdfService)

} // namespace papyrion
