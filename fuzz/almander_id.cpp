// Arbitrary text as an item identifier: what the parser accepts writes a string form that parses
// back to the same identifier, and through an archive too.
#include "store/AlmanderID.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const AlmanderID id = AlmanderID::AlmanderIDFromString(text);
    if (id.isNull())
        return 0;
    const QString written = id.stringValue();
    if (!(AlmanderID::AlmanderIDFromString(written) == id))
        __builtin_trap();
    if (!(AlmanderID::unarchivedFromData(id.archivedData()) == id))
        __builtin_trap();
    return 0;
}
