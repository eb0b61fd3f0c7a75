// Arbitrary bytes as a vCard file: the cards of its text, and the first card of the bytes. Every
// card has an identifier, and a card read from the bytes is one of the file's cards.
#include "platform/contacts/VCardFolder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<km::contacts::VCard> cards = km::contacts::VCardFolder::parse(QString::fromUtf8(bytes), QStringLiteral("fuzz.vcf"));
    for (const km::contacts::VCard &c : cards) {
        if (c.identifier.isEmpty())
            __builtin_trap();
        (void)km::contacts::VCardFolder::nameMatches(c.fullName, QStringLiteral("ann"));
    }
    const std::optional<km::contacts::VCard> first = km::contacts::VCardFolder::cardFromBytes(bytes, QStringLiteral("fuzz.vcf"));
    if (first && (cards.isEmpty() || cards.first().identifier != first->identifier))
        __builtin_trap();
    if (size < 4096)
        (void)km::contacts::VCardFolder::parsePostalAddress(QString::fromUtf8(bytes));
    return 0;
}
