#pragma once

#include <QString>

namespace papyrion {

// The application's name as the user sees it: in window titles and beside the toolbar's mark.
inline QString applicationName()
{
    return QStringLiteral("Papyrion");
}

} // namespace papyrion
