// zlib streams (RFC 1950) and gzip files (RFC 1952) over deflate, default level, window 15 bits.
// Empty input is returned as it is; a damaged or truncated stream gives none.
//
// Compressed input may come from outside, and deflate expands up to about 1000 times, so inflating
// has a budget of output bytes, enforced while inflating: output beyond it is never allocated, and
// the stream is refused with TooLargeError.
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace km::compression {
inline const QString kErrorDomain = QStringLiteral("KMCompressionErrorDomain");
enum ErrorCode : int {
    TooLargeError = 1, // inflates to more bytes than the budget
    DamagedError = 2,  // not a stream of the kind, damaged or truncated
};
constexpr qsizetype kDefaultMaximumInflatedBytes = qsizetype(64) << 20;
} // namespace km::compression

// Inflates a zlib stream (gzip input is refused).
std::optional<QByteArray> zlibInflate(const QByteArray &data,
                                      qsizetype maximumBytes = km::compression::kDefaultMaximumInflatedBytes,
                                      km::Error *error = nullptr);
// Inflates a zlib stream or a gzip file (the header kind is detected).
std::optional<QByteArray> gzipInflate(const QByteArray &data,
                                      qsizetype maximumBytes = km::compression::kDefaultMaximumInflatedBytes,
                                      km::Error *error = nullptr);
// Deflates into a zlib stream.
std::optional<QByteArray> zlibDeflate(const QByteArray &data);
// Deflates into a gzip file (memory level 8, default strategy).
std::optional<QByteArray> gzipDeflate(const QByteArray &data);
