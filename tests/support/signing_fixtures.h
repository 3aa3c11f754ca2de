#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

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

// A self-signed RSA-2048 certificate and its unencrypted key as PEM files in `folder`
// ("certificate.pem", "key.pem"), valid for 30 days, made with the real openssl; the subject is
// read as UTF-8.
bool makePemIdentity(const QString &folder, const QString &subject);

// Makes the DER signature (detached CMS) over the bytes a signature covers.
using Signer = std::function<QByteArray(const QByteArray &covered)>;
// Signs as the seal does, with SigningIdentity over a PKCS#12 file.
Signer identitySigner(const QByteArray &p12, const QString &passphrase);
// Signs as another producer: `openssl cms -sign -binary -outform DER` with the PEM identity of
// makePemIdentity in `folder`; without signed attributes when `attributes` is false.
Signer opensslSigner(const QString &folder, bool attributes);

// Appends an invisible signature field on the first page, named fieldName, as an incremental
// update signed by `signer`; certificationLevel 1 to 3 makes it a certification (/DocMDP with
// that /P), 0 an approval signature. Fails the test (an empty result) when anything fails.
QByteArray appendSignature(const QByteArray &pdf, const Signer &signer, const QString &fieldName,
    int certificationLevel = 0);

// Incremental updates made after a signature: a text note added to the first page, and the
// first page's content replaced by a filled square.
QByteArray appendNote(const QByteArray &pdf);
QByteArray appendPageContent(const QByteArray &pdf);

// The document written again with its streams uncompressed, so page text is in plain sight.
QByteArray withPlainStreams(const QByteArray &pdf);

} // namespace papyrion::test
