#pragma once

#include <QString>

namespace papyrion {

// The words of sentences that name a facility of the desktop: on macOS the login Keychain and
// Keychain Access, on Linux the keyring (Secret Service) and the user's NSS certificate
// database. Each function answers for the given platform, this one by default, so tests can read
// both spellings.
enum class Platform { macOS, gnuLinux };

constexpr Platform currentPlatform()
{
#ifdef Q_OS_MACOS
    return Platform::macOS;
#else
    return Platform::gnuLinux;
#endif
}

// Where passphrases are kept: "Keychain" / "keyring" (as in "is not in the Keychain").
QString passphraseStoreWord(Platform platform = currentPlatform());
// Where "Add to my …" puts the identity: "Keychain" / "certificate database".
QString identityStoreWord(Platform platform = currentPlatform());
// The subtitle of "Add to my …".
QString identityStoreBenefit(Platform platform = currentPlatform());
// The sentence for a missing openssl.
QString missingOpensslSentence(Platform platform = currentPlatform());
// The sentence for a tool the system would not start, with its path and the system's reason.
QString toolRefusedSentence(
    const QString &toolPath, const QString &reason, Platform platform = currentPlatform());

} // namespace papyrion
