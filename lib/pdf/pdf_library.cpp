#include "pdf/pdf_library.h"

#include <QString>
#include <QVariant>

#include <poppler-qt6.h>

#include <qpdf/Pl_Flate.hh>

namespace papyrion {

namespace {

constexpr int bestFlateLevel = 9; // Z_BEST_COMPRESSION

void ignorePopplerMessage(const QString &, const QVariant &) { }

} // namespace

void initialisePdfLibrary()
{
    Pl_Flate::setCompressionLevel(bestFlateLevel);
    // Failures reach the user as errors; poppler's own chatter is not logged.
    Poppler::setDebugErrorFunction(ignorePopplerMessage, QVariant());
}

} // namespace papyrion
