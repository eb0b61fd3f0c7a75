#include "foundation/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

std::optional<QByteArray> inflateWith(const QByteArray &data, int windowBits)
{
    if (data.isEmpty())
        return data;
    if (data.size() > static_cast<qsizetype>(UINT_MAX))
        return std::nullopt;
    const qsizetype n = data.size();
    z_stream strm{};
    strm.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    strm.avail_in = static_cast<uInt>(n);
    if (inflateInit2(&strm, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray out(n + n / 2, Qt::Uninitialized);
    qsizetype produced = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (produced >= out.size()) {
            // Grow geometrically so highly compressed input does not copy quadratically.
            const qsizetype step = std::max<qsizetype>({n / 2, out.size() / 2, 16384});
            out.resize(out.size() + step);
        }
        const qsizetype room = std::min<qsizetype>(out.size() - produced, UINT_MAX);
        strm.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        strm.avail_out = static_cast<uInt>(room);
        status = inflate(&strm, Z_SYNC_FLUSH);
        produced += room - strm.avail_out;
    }
    if (status != Z_STREAM_END) {
        inflateEnd(&strm);
        return std::nullopt;
    }
    if (inflateEnd(&strm) != Z_OK)
        return std::nullopt;
    out.truncate(produced);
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

std::optional<QByteArray> zlibInflate(const QByteArray &data)
{
    return inflateWith(data, MAX_WBITS);
}

std::optional<QByteArray> gzipInflate(const QByteArray &data)
{
    return inflateWith(data, MAX_WBITS + 32);
}

std::optional<QByteArray> zlibDeflate(const QByteArray &data)
{
    return deflateWith(data, MAX_WBITS);
}

std::optional<QByteArray> gzipDeflate(const QByteArray &data)
{
    return deflateWith(data, MAX_WBITS + 16);
}
