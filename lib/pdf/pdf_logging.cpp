#include "pdf/pdf_logging.h"

namespace papyrion {

// Warnings are shown as Qt shows them; debug and info only when the rules enable them.
Q_LOGGING_CATEGORY(lcPdf, "papyrion.pdf", QtWarningMsg)

} // namespace papyrion
