#pragma once

#include <QByteArray>

#include <optional>

namespace papyrion {

// Makes the /Size of a file's last trailer one more than the highest object number its
// cross-reference table lists, changing nothing else: the file's end must be one classic table
// ("xref", subsections of 20-byte entries, then "trailer << /Size n" with /Size as the first key)
// reached through the last startxref, without /Prev. Only bytes after the table move, so every
// offset stays valid. Returns the bytes unchanged when /Size is right already, and nothing when
// the file's end is not of that form.
std::optional<QByteArray> withTrailerSizeFixed(const QByteArray &bytes);

// True when qpdf reads the file's cross-reference data and trailer without a warning (objects are
// not read). False for a file it cannot open at all.
bool crossReferenceReadsCleanly(const QByteArray &bytes);

} // namespace papyrion
