#include "services/services_logging.h"

namespace papyrion {

// Warnings are shown as Qt shows them; debug and info only when the rules enable them.
Q_LOGGING_CATEGORY(lcTools, "papyrion.services.tools", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWorker, "papyrion.services.worker", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPdfService, "papyrion.services.pdf", QtWarningMsg)

} // namespace papyrion
