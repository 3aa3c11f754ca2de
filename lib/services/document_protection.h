#pragma once

#include <QString>
#include <QStringList>

namespace papyrion {

// A document's encryption and what it allows, as opened by one password (or none).
struct DocumentProtection
{
    bool encrypted = false;
    bool needsPassword = false; // it does not open without a password
    bool ownerPasswordMatched = true; // the password given owns it; true without encryption
    bool allowsPrinting = true;
    bool allowsCopying = true;

    // What the permissions forbid, in one sentence: "This document does not allow printing.",
    // "... copying text.", "... printing or copying text."; empty when they forbid neither.
    QString restrictions() const
    {
        QStringList forbidden;
        if (!allowsPrinting)
            forbidden.append(QStringLiteral("printing"));
        if (!allowsCopying)
            forbidden.append(QStringLiteral("copying text"));
        if (forbidden.isEmpty())
            return {};
        return QStringLiteral("This document does not allow %1.")
            .arg(forbidden.join(QStringLiteral(" or ")));
    }
};

} // namespace papyrion
