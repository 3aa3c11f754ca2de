#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

namespace papyrion::test {

// Runs the real openssl with `arguments` and `input` on its standard input (a passphrase goes
// there, never on the command line); false when it fails, its error output logged as a warning.
bool runOpenssl(const QStringList &arguments, const QByteArray &input = {});

// A drawn signature as PNG bytes: a black zigzag stroke on white, `size` pixels.
QByteArray signaturePng(QSize size = QSize(300, 100));

// Writes a self-signed RSA-2048 identity, valid for 30 days, to the PKCS#12 file `p12Path`, made
// with the real openssl; `subject` is openssl's form ("/CN=Name/O=Org"). The passphrase reaches
// openssl on standard input, never on its command line. False when openssl fails (its error
// output is logged as a warning).
bool makeSelfSignedIdentity(
    const QString &p12Path, const QString &subject, const QByteArray &passphrase);

} // namespace papyrion::test
