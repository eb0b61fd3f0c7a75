// zlib streams (RFC 1950) and gzip files (RFC 1952) over deflate, default level, window 15 bits.
// Empty input is returned as it is; a damaged or truncated stream gives none.
#pragma once

#include <QByteArray>
#include <optional>

// Inflates a zlib stream (gzip input is refused).
std::optional<QByteArray> zlibInflate(const QByteArray &data);
// Inflates a zlib stream or a gzip file (the header kind is detected).
std::optional<QByteArray> gzipInflate(const QByteArray &data);
// Deflates into a zlib stream.
std::optional<QByteArray> zlibDeflate(const QByteArray &data);
// Deflates into a gzip file (memory level 8, default strategy).
std::optional<QByteArray> gzipDeflate(const QByteArray &data);
