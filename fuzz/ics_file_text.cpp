// Arbitrary bytes as an .ics file's text: read from a file under the budget, the text equals the
// decoding of the same bytes, the UTF-8 form (of the bytes and of the file) is that text's, and the
// decoding never fails on any byte sequence.
#include "FuzzFolder.h"
#include "icalendar/ICCalendar.h"
#include "model/ICSFileText.h"

#include <QFile>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = fuzz::folder() + QStringLiteral("/input.ics");
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString decoded = ICSFileText::decode(bytes);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    const QString read = ICSFileText::textOfFile(path);
    if (bytes.size() <= ICCalendar::kMaxTextBytes && read != decoded)
        __builtin_trap();
    const QByteArray utf8 = ICSFileText::utf8Of(bytes);
    if (utf8 != decoded.toUtf8())
        __builtin_trap();
    if (bytes.size() <= ICCalendar::kMaxTextBytes && ICSFileText::utf8OfFile(path) != utf8)
        __builtin_trap();
    (void)ICSFileText::fromMacRoman(bytes);
    return 0;
}
