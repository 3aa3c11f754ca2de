/*
 * Whole-file reads and writes for tests: an unreadable file gives empty bytes, while a failed open
 * or short write fails the running test.
 */
#include "file_bytes.h"

#include <QFile>
#include <QTest>

namespace papyrion::test {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // On failure these QtTest macros record it and return from writeAll only; the caller's test
    // function carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace papyrion::test
