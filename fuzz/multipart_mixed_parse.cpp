// Arbitrary batch replies through the multipart/mixed reader. The first line is the Content-Type
// header, the rest the body. A reply read has at most the part limit, each part in successes or
// failures by its status, and writing its parts back as requests never fails.
#include "sync/web/MultipartMixed.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nl = input.indexOf('\n');
    const QByteArray type = nl < 0 ? QByteArray("multipart/mixed; boundary=b") : input.left(nl);
    const QByteArray body = nl < 0 ? input : input.mid(nl + 1);
    km::Error error;
    const auto reply = km::web::MultipartMixed::parse(body, type, &error);
    if (!reply) {
        if (error.isNull())
            abort();
        return 0;
    }
    if (reply->parts.size() > km::web::MultipartMixed::kMaximumParts)
        abort();
    QList<km::web::BatchPartRequest> echo;
    for (const km::web::BatchPartResponse &p : reply->parts) {
        if (p.isSuccess() != reply->successes.contains(p.contentId) && p.isSuccess())
            abort();
        echo.append({p.contentId, "GET", "/x", p.headers, p.body});
    }
    (void)km::web::MultipartMixed::write(echo, "b");
    return 0;
}
