#pragma once

#include <QString>

namespace papyrion {

// A count and its noun as a person reads them: "1 page", "0 pages", "2 pages". plural defaults
// to singular with an "s"; give it for other plurals ("match", "matches"). Every count the
// editor shows goes through here, so none reads "1 pages".
QString counted(qint64 count, const QString &singular, const QString &plural = {});

} // namespace papyrion
