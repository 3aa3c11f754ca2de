/*
 * Prints four fixed decimals, then trims them. 2.50004 prints "2.5000" and becomes "2.5"; -0.00001
 * prints "-0.0000" and ends as "0".
 */
#include "pdf/pdf_number.h"

#include <cmath>

namespace papyrion {

QByteArray pdfNumber(double value)
{
    if (!std::isfinite(value))
        value = 0;
    QByteArray text = QByteArray::number(value, 'f', 4);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text == "-0" ? QByteArray("0") : text;
}

} // namespace papyrion
