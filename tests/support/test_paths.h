#pragma once

#include <QString>

namespace papyrion::test {

// A public sample PDF from tests/data/fixtures (MANIFEST.md there says what each one exercises).
inline QString realWorldFixture(const QString &name)
{
    return QStringLiteral(PAPYRION_TEST_DATA_DIR "/fixtures/") + name;
}

// qpdf's regression files: odd, damaged and encrypted PDFs (tests/data/robustness).
inline QString robustnessDir()
{
    return QStringLiteral(PAPYRION_TEST_DATA_DIR "/robustness/qpdf-qtest");
}

} // namespace papyrion::test
