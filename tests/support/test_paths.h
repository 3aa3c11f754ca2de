#pragma once

#include <QString>

namespace papyrion::test {

// A real-world PDF from the shared fixtures folder.
inline QString sharedFixture(const QString &name)
{
    return QStringLiteral(PAPYRION_SHARED_DIR "/fixtures/") + name;
}

inline QString robustnessDir()
{
    return QStringLiteral(PAPYRION_SHARED_DIR "/robustness/qpdf-qtest");
}

} // namespace papyrion::test
