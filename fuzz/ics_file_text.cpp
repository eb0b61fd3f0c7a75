// Arbitrary bytes as an .ics file's text: read from a file under the budget, the text equals the
// decoding of the same bytes, and the decoding never fails on any byte sequence.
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
    return 0;
}
