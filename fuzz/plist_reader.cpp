// Feeds arbitrary bytes to the XML property-list reader; whatever it accepts and can write again
// must read back.
#include "platform/base/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    km::Error error;
    const QVariant v = km::PropertyList::fromXml(bytes, &error);
    if (v.isValid()) {
        // Only dates outside the years 0 to 9999 have no written form.
        km::Error writeError;
        const QByteArray xml = km::PropertyList::toXml(v, &writeError);
        if (!xml.isEmpty()) {
            km::Error readError;
            if (!km::PropertyList::fromXml(xml, &readError).isValid())
                __builtin_trap();
        }
    }
    return 0;
}
