#pragma once

#include <QByteArray>

namespace papyrion {

// Writes value as a number of a PDF content stream: fixed point, at most 4 decimals, no trailing
// zeros or point ("12", "0.5", "-3.1416"); "0" for -0 and for values that are not finite.
QByteArray pdfNumber(double value);

} // namespace papyrion
