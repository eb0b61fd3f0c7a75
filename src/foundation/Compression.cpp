/*
 * Packs and unpacks zlib and gzip data held in memory. The four public functions differ only in
 * the window-bits value they pass, which selects the wrapper; one shared loop inflates and another
 * deflates. Both loops let zlib write into a byte array that grows as needed, then trim it to the
 * bytes produced. Inflating also keeps to an output budget and reports failures through the
 * optional error, while deflating signals failure by an empty optional alone.
 */
#include "foundation/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

std::optional<QByteArray> fail(km::Error *error, km::compression::ErrorCode code, const QString &description)
{
    if (error)
        *error = km::Error::make(km::compression::kErrorDomain, code, description);
    return std::nullopt;
}

std::optional<QByteArray> inflateWith(const QByteArray &data, int windowBits, qsizetype maximumBytes, km::Error *error)
{
    using namespace km::compression;
    if (data.isEmpty())
        return data;
    // zlib counts input in a 32-bit field, so a longer size would be cut short by the cast to uInt
    // below.
    if (data.size() > static_cast<qsizetype>(UINT_MAX))
        return fail(error, TooLargeError, QStringLiteral("The compressed data is larger than 4 GB."));
    const qsizetype n = data.size();
    // One byte over the budget tells a stream that fits exactly from one that goes on.
    const qsizetype cap = std::max<qsizetype>(maximumBytes, 0) + 1;
    z_stream strm{};
    strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    strm.avail_in = static_cast<uInt>(n);
    if (inflateInit2(&strm, windowBits) != Z_OK)
        return fail(error, DamagedError, QStringLiteral("The decompressor could not be started."));
    // The first guess is one and a half times the input, never above the cap. With 100 input bytes
    // and a budget of 1000, the buffer starts at 150 and the next growth stops at 1001.
    QByteArray out(std::min(n + n / 2, cap), Qt::Uninitialized);
    qsizetype produced = 0;
    int status = Z_OK;
    // Truncated input ends the loop too: once the input is used up and no progress is possible,
    // inflate returns Z_BUF_ERROR.
    while (status == Z_OK && produced < cap) {
        if (produced >= out.size()) {
            // Grow geometrically so highly compressed input does not copy quadratically.
            const qsizetype step = std::max<qsizetype>({n / 2, out.size() / 2, 16384});
            out.resize(std::min(out.size() + step, cap));
        }
        const qsizetype room = std::min<qsizetype>(out.size() - produced, UINT_MAX);
        strm.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        strm.avail_out = static_cast<uInt>(room);
        status = inflate(&strm, Z_SYNC_FLUSH);
        produced += room - strm.avail_out;
    }
    const int ended = inflateEnd(&strm);
    // This test must come before the status test: a loop stopped by the cap usually leaves Z_OK,
    // which would otherwise be reported as damage.
    if (produced > maximumBytes)
        return fail(error, TooLargeError,
                    QStringLiteral("The compressed data inflates to more than %1 bytes.").arg(maximumBytes));
    if (status != Z_STREAM_END || ended != Z_OK)
        return fail(error, DamagedError, QStringLiteral("The compressed data is damaged or truncated."));
    out.truncate(produced);
    // A valid stream with no content gives an empty array that is not null.
    if (out.isNull())
        out = QByteArray("");
    return out;
}

std::optional<QByteArray> deflateWith(const QByteArray &data, int windowBits)
{
    if (data.isEmpty())
        return data;
    if (data.size() > static_cast<qsizetype>(UINT_MAX))
        return std::nullopt;
    z_stream strm{};
    if (deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    strm.avail_in = static_cast<uInt>(data.size());
    constexpr qsizetype kStep = 16384;
    QByteArray out(kStep, Qt::Uninitialized);
    qsizetype produced = 0;
    int status = Z_OK;
    do {
        if (produced >= out.size())
            out.resize(out.size() + std::max(kStep, out.size() / 2));
        const qsizetype room = std::min<qsizetype>(out.size() - produced, UINT_MAX);
        strm.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        strm.avail_out = static_cast<uInt>(room);
        // All input is supplied at once, so Z_FINISH is used from the first call and repeated with
        // more room until Z_STREAM_END.
        status = deflate(&strm, Z_FINISH);
        produced += room - strm.avail_out;
    } while (status == Z_OK || (status == Z_BUF_ERROR && strm.avail_out == 0));
    deflateEnd(&strm);
    if (status != Z_STREAM_END)
        return std::nullopt;
    out.truncate(produced);
    return out;
}

} // namespace

std::optional<QByteArray> zlibInflate(const QByteArray &data, qsizetype maximumBytes, km::Error *error)
{
    return inflateWith(data, MAX_WBITS, maximumBytes, error);
}

std::optional<QByteArray> gzipInflate(const QByteArray &data, qsizetype maximumBytes, km::Error *error)
{
    // Adding 32 makes zlib detect a zlib or gzip header by itself.
    return inflateWith(data, MAX_WBITS + 32, maximumBytes, error);
}

std::optional<QByteArray> zlibDeflate(const QByteArray &data)
{
    return deflateWith(data, MAX_WBITS);
}

std::optional<QByteArray> gzipDeflate(const QByteArray &data)
{
    // Adding 16 makes zlib write a gzip header and trailer instead of the zlib ones.
    return deflateWith(data, MAX_WBITS + 16);
}
