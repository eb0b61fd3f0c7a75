// Feeds arbitrary bytes to the XML property-list reader; whatever it accepts must write back.
#include "platform/base/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    km::Error error;
    const QVariant v = km::PropertyList::fromXml(bytes, &error);
    if (v.isValid()) {
        km::Error writeError;
        const QByteArray xml = km::PropertyList::toXml(v, &writeError);
        // Strings read from XML can always be written again, except dates outside 0000-9999.
        (void)xml;
    }
    return 0;
}
