/*
 * Returns user-facing wording that differs by platform. Each function tests only for
 * Platform::macOS, so every other value gets the Linux wording.
 */
#include "services/platform_words.h"

namespace papyrion {

QString passphraseStoreWord(Platform platform)
{
    return platform == Platform::macOS ? QStringLiteral("Keychain") : QStringLiteral("keyring");
}

QString identityStoreWord(Platform platform)
{
    return platform == Platform::macOS ? QStringLiteral("Keychain")
                                       : QStringLiteral("certificate database");
}

QString identityStoreBenefit(Platform platform)
{
    return platform == Platform::macOS
        ? QStringLiteral("So Keychain Access can show it and your backups include it.")
        : QStringLiteral("So other signing applications can find it and your backups include it.");
}

// The Linux sentence gives an apt command for installing openssl.
QString missingOpensslSentence(Platform platform)
{
    return platform == Platform::macOS
        ? QStringLiteral("No usable openssl was found. macOS ships one at /usr/bin/openssl; if "
                         "it is missing, certificates cannot be created on this machine.")
        : QStringLiteral("No usable openssl was found. Install it with: sudo apt install "
                         "openssl; without it, certificates cannot be created on this machine.");
}

// arg(toolPath, reason) fills %1 and %2 in that order. The trailing space joins the platform
// sentence.
QString toolRefusedSentence(const QString &toolPath, const QString &reason, Platform platform)
{
    const QString start
        = QStringLiteral("The system would not let Papyrion run %1 (%2). ").arg(toolPath, reason);
    // The explanation is chosen per platform and appended after the path and reason.
    return start
        + (platform == Platform::macOS
                ? QStringLiteral("This usually means the tool lives outside the app sandbox.")
                : QStringLiteral("This usually means the file is not an executable program."));
}

} // namespace papyrion
