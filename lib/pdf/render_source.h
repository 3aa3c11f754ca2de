#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace papyrion {

// What a renderer draws pages from: one version of a document. generation tells versions apart
// (a newer version has a higher one); password opens an encrypted version and stays in memory,
// never on a command line (empty = none).
struct RenderSource
{
    QByteArray bytes;
    quint64 generation = 0;
    QByteArray password;
};

} // namespace papyrion
