#pragma once

#include <QCoroTask>
#include <QString>

namespace papyrion {

class Tools;

// Adds a PKCS#12 identity (certificate and private key) to the user's own certificate store,
// where other signing applications find it: on Linux the NSS database sql:$HOME/.pki/nssdb
// (made, without a password, when missing) through pk12util; on macOS the login keychain through
// the Security framework. The passphrase never stands on a command line: pk12util reads it from
// a 0600 file in a private work folder; pk12util and certutil are found and run through tools.
// Answers whether the identity was added; never throws. Interface thread.
QCoro::Task<bool> importIdentity(Tools &tools, QString p12Path, QString passphrase);

// The user's home folder: $HOME, else $USERPROFILE, else the temporary folder. Read anew at each
// call (tests change it).
QString userHomeFolder();

} // namespace papyrion
