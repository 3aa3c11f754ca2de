#pragma once

#include <QLoggingCategory>

// "papyrion.pdf": the PDF layer's fallbacks (a stream it cannot decode, a reading that is not
// clean). Debug messages only, off unless enabled, e.g. QT_LOGGING_RULES="papyrion.*=true".
// Messages name what fell back and why, never a password or document content.
namespace papyrion {

Q_DECLARE_LOGGING_CATEGORY(lcPdf)

} // namespace papyrion
