// Arbitrary text through the calendar reader, then the writer and the reader again.
#include "icalendar/ICCalendar.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        ic::setLogObserver([](const QString &) {});
        return true;
    }();
    (void)quiet;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    auto cal = ICCalendar::calendarWithUTF8(text);
    if (!cal)
        return 0;
    const QByteArray written = cal->iCalStringAsChar();
    if (!written.isEmpty())
        (void)ICCalendar::calendarWithUTF8(written);
    return 0;
}
