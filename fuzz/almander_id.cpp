// Arbitrary text as an item identifier: what the parser accepts writes a string form that parses
// back to an identifier writing the same form, directly and through an archive. An object URI the
// open store cannot resolve prints as "(null)" and such a form reads back as another kind (left
// out here, an open finding).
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
    if (written.startsWith(QLatin1String("M:::")) || written.startsWith(QLatin1String("R:::")))
        if (written.section(AlmanderID::kSeparator, 2, 2) == AlmanderID::kNullField)
            return 0;
    const AlmanderID reparsed = AlmanderID::AlmanderIDFromString(written);
    if (reparsed.isNull() || reparsed.stringValue() != written)
        __builtin_trap();
    const AlmanderID unarchived = AlmanderID::unarchivedFromData(id.archivedData());
    if (unarchived.isNull() || unarchived.stringValue() != written)
        __builtin_trap();
    return 0;
}
