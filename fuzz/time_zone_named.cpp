// Arbitrary names through the zone lookup. A zone found has a name that finds a zone of the same
// offsets.
#include "foundation/dates/TimeZone.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024)
        return 0;
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto zone = km::TimeZone::named(name);
    if (!zone)
        return 0;
    const auto again = km::TimeZone::named(zone->name());
    if (!again)
        abort();
    for (const double t : {-3e9, 0.0, 8e8, 3e9})
        if (again->secondsFromGMT(t) != zone->secondsFromGMT(t))
            abort();
    (void)zone->abbreviation(8e8);
    return 0;
}
