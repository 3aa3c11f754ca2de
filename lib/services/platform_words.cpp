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

QString missingOpensslSentence(Platform platform)
{
    return platform == Platform::macOS
        ? QStringLiteral("No usable openssl was found. macOS ships one at /usr/bin/openssl; if "
                         "it is missing, certificates cannot be created on this machine.")
        : QStringLiteral("No usable openssl was found. Install it with: sudo apt install "
                         "openssl; without it, certificates cannot be created on this machine.");
}

} // namespace papyrion
