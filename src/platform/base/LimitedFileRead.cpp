#include "platform/base/LimitedFileRead.h"

#include <QFile>
#include <algorithm>

namespace km {

LimitedFileRead readFileWithLimit(const QString &path, qint64 limit)
{
    LimitedFileRead result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.errorString = file.errorString();
        return result;
    }
    constexpr qint64 kChunk = 64 * 1024;
    for (;;) {
        const qint64 before = result.bytes.size();
        const qint64 want = std::min(kChunk, limit + 1 - before);
        result.bytes.resize(before + want);
        const qint64 n = file.read(result.bytes.data() + before, want);
        if (n < 0) {
            result.bytes.clear();
            result.errorString = file.errorString();
            return result;
        }
        result.bytes.resize(before + n);
        if (result.bytes.size() > limit) {
            result.bytes.clear();
            result.status = LimitedFileRead::TooLarge;
            return result;
        }
        if (n == 0)
            break; // end of file
    }
    result.status = LimitedFileRead::Read;
    return result;
}

} // namespace km
