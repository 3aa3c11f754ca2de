#include "signing_fixtures.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace papyrion::test {

bool runOpenssl(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.first() << process.readAllStandardError();
        return false;
    }
    return true;
}

QByteArray signaturePng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, std::max(2, size.height() / 12)));
    painter.drawPolyline(QPolygon({QPoint(size.width() / 30, size.height() * 8 / 10),
        QPoint(size.width() / 3, size.height() / 5),
        QPoint(size.width() * 2 / 3, size.height() * 8 / 10),
        QPoint(size.width() * 29 / 30, size.height() / 5)}));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

bool makeSelfSignedIdentity(
    const QString &p12Path, const QString &subject, const QByteArray &passphrase)
{
    // The unencrypted key lives only in this private folder, removed on return.
    const QTemporaryDir work;
    if (!work.isValid())
        return false;
    const QString key = work.filePath(QStringLiteral("key.pem"));
    const QString certificate = work.filePath(QStringLiteral("certificate.pem"));
    return runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
               QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
               QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("30"),
               QStringLiteral("-subj"), subject})
        && runOpenssl(
            {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"), key,
                QStringLiteral("-in"), certificate, QStringLiteral("-out"), p12Path,
                QStringLiteral("-passout"), QStringLiteral("stdin")},
            passphrase + '\n');
}

} // namespace papyrion::test
