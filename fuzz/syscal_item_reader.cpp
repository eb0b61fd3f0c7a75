// Arbitrary bytes through the item reader, then a year of occurrences of what it read.
#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/Occurrences.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <cstddef>
#include <cstdint>

// Each input goes through readItem and, if that yields a file, through the occurrence search; no
// result is checked, so only a crash, hang or sanitizer report signals a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once, on the first input, so both hooks are set before any item is read.
    static const bool quiet = [] {
        km::syscal::setWarningObserver([](const QString &) {});
        km::syscal::setTimeZoneProvider([] { return QTimeZone("Europe/Berlin"); });
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const km::syscal::ReadResult r = km::syscal::readItem(bytes, QStringLiteral("fuzz.ics"));
    // The window is 366 days of 86400 seconds, ending at 883699200.
    if (r.file)
        (void)km::syscal::occurrencesInWindow(*r.file, 852076800.0, 852076800.0 + 366 * 86400.0,
                                              km::syscal::defaultTimeZone(), QStringLiteral("fuzz.ics"));
    return 0;
}
