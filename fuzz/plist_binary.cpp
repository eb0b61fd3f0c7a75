// Feeds arbitrary bytes to the binary property-list reader ("bplist00"); what it accepts is read
// alike through the reader that tells the encodings apart, and what has an XML form reads back.
#include "platform/base/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    km::Error error;
    const QVariant v = km::PropertyList::fromBinary(bytes, &error);
    if (!v.isValid()) {
        if (!error)
            __builtin_trap(); // a refusal says why
        return 0;
    }
    km::Error dataError;
    if (!km::PropertyList::fromData(bytes, &dataError).isValid())
        __builtin_trap();
    km::Error writeError;
    const QByteArray xml = km::PropertyList::toXml(v, &writeError);
    if (!xml.isEmpty()) {
        km::Error readError;
        if (!km::PropertyList::fromXml(xml, &readError).isValid())
            __builtin_trap();
    }
    return 0;
}
