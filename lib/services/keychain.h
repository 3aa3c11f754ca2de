#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace papyrion {

// What reading a keyring entry found: its text; or no text, either because there is no such entry
// or because the keyring could not be asked (unavailable: locked, refused, or no keyring at all).
struct KeychainRead
{
    std::optional<QString> text;
    bool unavailable = false;
};

// Where the passphrases of signing certificates are kept: one entry per certificate under the
// service "Papyrion Certificate", the certificate's id as the account. The platform's is the
// login Keychain on macOS and the Secret Service (gnome-keyring, KWallet) on Linux, reached
// through QtKeychain; a test may put another in its place. Interface thread.
class PassphraseKeychain
{
public:
    static const QString serviceName; // "Papyrion Certificate"

    virtual ~PassphraseKeychain() = default;

    // Saves the entry, replacing one of the same account. Answers none on success, else the
    // keyring's own description of the failure.
    virtual QCoro::Task<std::optional<QString>> write(QString account, QString passphrase) = 0;
    // The entry's text, or why there is none.
    virtual QCoro::Task<KeychainRead> read(QString account) = 0;
    // Removes the entry; a missing entry or a failure goes unreported.
    virtual QCoro::Task<> remove(QString account) = 0;

    // The platform's keyring, through QtKeychain.
    static std::shared_ptr<PassphraseKeychain> platform();
};

} // namespace papyrion
