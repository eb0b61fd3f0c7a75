/*
 * Keeps one shared address book over the configured contact folders and turns address dictionaries
 * into postal text. The folder list and the book are shared state behind one mutex: the list comes
 * from the settings at first use or from setFolders, and addressBook looks at the disk on each
 * call to decide whether the current book still fits. Formatting uses none of that state; it finds
 * a country code, picks a line order by it and drops blank parts.
 */
#include "invitations/ABStandin.h"

#include "intermediary/VCardContactCards.h"
#include "invitations/KMMapUtilities.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QLocale>

namespace {

std::mutex g_mutex;
// No value means the settings have not been read yet, which differs from an empty list given
// through setFolders.
std::optional<QStringList> g_folders;
std::shared_ptr<ABAddressBook> g_book;

// The ISO code of the address's country: its code, else the English name of a territory.
QString countryCodeOf(const QVariantMap &d)
{
    // A given code wins over the country name and is only trimmed and upper-cased, so "gb" becomes
    // "GB".
    const QString code = d.value(kABAddressCountryCodeKey).toString().trimmed().toUpper();
    if (!code.isEmpty())
        return code;
    const QString country = d.value(kABAddressCountryKey).toString().trimmed();
    if (country.isEmpty())
        return {};
    // The keys are lower case because the country is lowered before the lookup.
    static const QHash<QString, QString> aliases{
        {QStringLiteral("usa"), QStringLiteral("US")},     {QStringLiteral("uk"), QStringLiteral("GB")},
        {QStringLiteral("england"), QStringLiteral("GB")}, {QStringLiteral("deutschland"), QStringLiteral("DE")},
        {QStringLiteral("österreich"), QStringLiteral("AT")}, {QStringLiteral("schweiz"), QStringLiteral("CH")},
        {QStringLiteral("españa"), QStringLiteral("ES")},  {QStringLiteral("italia"), QStringLiteral("IT")},
        {QStringLiteral("nederland"), QStringLiteral("NL")}, {QStringLiteral("sverige"), QStringLiteral("SE")},
    };
    if (const auto it = aliases.constFind(country.toLower()); it != aliases.cend())
        return *it;
    // Counting starts at 1 because 0 is Qt's "any territory". A name that matches nothing gives an
    // empty code, which leads to the default line order.
    for (int t = 1; t <= int(QLocale::LastTerritory); ++t) {
        const auto territory = QLocale::Territory(t);
        if (QLocale::territoryToString(territory).compare(country, Qt::CaseInsensitive) == 0)
            return QLocale::territoryToCode(territory);
    }
    return {};
}

QString joined(const QStringList &words, const QString &separator)
{
    // Blank words are dropped before joining, so an empty city with state "IL" gives "IL" without
    // a leading comma.
    QStringList kept;
    for (const QString &w : words)
        if (!w.trimmed().isEmpty())
            kept.append(w.trimmed());
    return kept.join(separator);
}

} // namespace

QList<km::contacts::VCard> ABAddressBook::people() const
{
    // Held for the whole read, so threads sharing this book read its folders one after another.
    std::lock_guard lock(m_mutex);
    QList<km::contacts::VCard> cards;
    for (const QString &folder : m_folders)
        cards += km::contacts::VCardFolder(folder).allCards();
    return cards;
}

void ABStandin::setFolders(const QStringList &folders)
{
    std::lock_guard lock(g_mutex);
    g_folders = folders;
    // Callers still holding the old book keep it alive through their pointer; the next addressBook
    // call makes a new one.
    g_book.reset();
}

std::shared_ptr<ABAddressBook> ABStandin::addressBook()
{
    std::lock_guard lock(g_mutex);
    if (!g_folders)
        g_folders = VCardContactCards::foldersFromSetting(
            KMDefaultKeys::sharedGroupDefaults()->arrayForKey(QStringLiteral("KMContactCardFolders")));
    const QStringList existing = VCardContactCards(*g_folders).readFolders();
    if (existing.isEmpty()) {
        KM_LOG_ERROR(QStringLiteral("Error creating new address book object: %1").arg(QString()));
        g_book.reset();
        return nullptr;
    }
    // An unchanged folder list returns the same object, and with it the same read lock. A new
    // subfolder changes the list and so replaces the book.
    if (!g_book || g_book->folders() != existing)
        g_book = std::make_shared<ABAddressBook>(existing);
    return g_book;
}

std::optional<QList<km::contacts::VCard>> ABStandin::createPeopleWithVCardRepresentation(const QByteArray &vCard)
{
    const auto card = km::contacts::VCardFolder::cardFromBytes(vCard);
    if (!card)
        return std::nullopt;
    return QList<km::contacts::VCard>{*card};
}

bool ABStandin::save(km::Error *error)
{
    if (error)
        *error = km::Error();
    return addressBook() != nullptr;
}

QString ABStandin::addressBookStringFromDictionary(const QVariantMap &d)
{
    const auto at = [&](const QString &key) { return d.value(key).toString().trimmed(); };
    const QString street = at(kABAddressStreetKey), city = at(kABAddressCityKey), state = at(kABAddressStateKey),
                  zip = at(kABAddressZIPKey), country = at(kABAddressCountryKey);
    const QString code = countryCodeOf(d);
    QStringList lines{street};
    static const QStringList cityStateZip{QStringLiteral("US"), QStringLiteral("CA"), QStringLiteral("AU")};
    // The code is tested rather than the country name, so "usa" and "US" get the same layout; the
    // country line still shows the text as given.
    if (cityStateZip.contains(code)) {
        // Springfield, IL 62701
        lines << joined({joined({city, state}, QStringLiteral(", ")), zip}, QStringLiteral(" "));
    } else if (code == u"GB" || code == u"IE") {
        lines << city << state << zip;
    } else {
        // 10115 Berlin
        lines << joined({zip, city}, QStringLiteral(" ")) << state;
    }
    lines << country;
    // Missing parts were added as empty lines and vanish here: only ZIP "10115" and city "Berlin"
    // give the single line "10115 Berlin".
    return joined(lines, QStringLiteral("\n"));
}
