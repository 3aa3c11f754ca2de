#pragma once

#include <QByteArray>
#include <QString>

namespace papyrion::test {

// The bytes of the file at path; empty when it cannot be read.
QByteArray readAll(const QString &path);
// Writes bytes to the file at path, failing the running test when it cannot.
void writeAll(const QString &path, const QByteArray &bytes);

} // namespace papyrion::test
