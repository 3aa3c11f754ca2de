/*
 * Joins a count to its singular or plural noun, the plural defaulting to the singular plus "s".
 */
#include "services/counted.h"

namespace papyrion {

QString counted(qint64 count, const QString &singular, const QString &plural)
{
    const QString &noun
        = count == 1 ? singular : (plural.isEmpty() ? singular + QLatin1Char('s') : plural);
    return QString::number(count) + QLatin1Char(' ') + noun;
}

} // namespace papyrion
