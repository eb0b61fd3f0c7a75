// Arbitrary bytes as a vCard file: the cards of its text, and the first card of the bytes. Every
// card has an identifier, and a card read from the bytes is one of the file's cards. Then the
// bytes as a file of a contacts folder, read as the folder is read (the cards of the text, each
// found by its identifier, e-mail and name), a labelled URL added to the first card (found again
// with the URL and every other card kept) and the bytes added as a new card's file.
#include "FuzzFolder.h"
#include "platform/contacts/VCardFolder.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>

namespace {

QStringList identifiers(const QList<km::contacts::VCard> &cards)
{
    QStringList out;
    for (const km::contacts::VCard &c : cards)
        out << c.identifier;
    return out;
}

void throughTheFolder(const QByteArray &bytes)
{
    static const QString dir = [] {
        const QString d = fuzz::folder() + QStringLiteral("/contacts");
        QDir().mkpath(d);
        return d;
    }();
    for (const QString &f : QDir(dir).entryList(QDir::Files))
        QFile::remove(dir + QLatin1Char('/') + f);
    km::contacts::VCardFolder::clearCache();
    {
        QFile f(dir + QStringLiteral("/in.vcf"));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            __builtin_trap();
    }
    const km::contacts::VCardFolder folder(dir);
    QString error;
    const QList<km::contacts::VCard> cards = folder.allCards(&error);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // The folder skips a file that is not UTF-8; otherwise it holds the text's cards.
    const QList<km::contacts::VCard> parsed =
        decoder.hasError() ? QList<km::contacts::VCard>() : km::contacts::VCardFolder::parse(text, QStringLiteral("in.vcf"));
    if (identifiers(cards) != identifiers(parsed))
        __builtin_trap();
    if (cards.isEmpty())
        return;
    const km::contacts::VCard &first = cards.first();
    if (first.file != QLatin1String("in.vcf"))
        __builtin_trap();
    const std::optional<km::contacts::VCard> found = folder.cardWithIdentifier(first.identifier);
    if (!found || found->identifier != first.identifier)
        __builtin_trap();
    for (const QString &email : first.emails) {
        bool listed = false;
        for (const km::contacts::VCard &c : folder.cardsWithEmail(email))
            listed = listed || c.identifier == first.identifier;
        if (!listed)
            __builtin_trap();
    }
    (void)folder.cardsMatchingName(first.fullName);
    (void)folder.cardText(first.identifier);
    const km::contacts::VCardURL url{QStringLiteral("Fuzz page"), QStringLiteral("https://example.com/fuzz")};
    if (folder.addLabelledURL(first.identifier, url.label, url.value)) {
        const QList<km::contacts::VCard> after = folder.allCards();
        if (identifiers(after) != identifiers(cards))
            __builtin_trap(); // every card kept, in order
        const std::optional<km::contacts::VCard> again = folder.cardWithIdentifier(first.identifier);
        if (!again || !again->urls.contains(url))
            __builtin_trap();
    }
    const qsizetype before = folder.allCards().size();
    if (const std::optional<QString> added = folder.addCard(bytes)) {
        if (folder.allCards().size() != before + 1 || !folder.cardWithIdentifier(*added))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256 * 1024)
        return 0;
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
    throughTheFolder(bytes);
    return 0;
}
