/*
 * Turns contacts whose name matches a text into rows for display. The search gathers cards from
 * the folders it may read, the row builder walks every address of each card, and the formatter
 * lays an address out in lines that the row builder then flattens into one. Titles and items are
 * appended together, so the same index in both lists describes the same row.
 */
#include "editors/KMDEditorContactSearch.h"

#include "intermediary/VCardContactCards.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QSet>

using km::contacts::VCard;
using km::contacts::VCardFolder;
using km::contacts::VCardPostalAddress;

namespace {

// Countries whose addresses put the postal code before the city.
bool postalCodeFirst(const QString &country)
{
    // Entries must be lower case, because the lookup trims and lowers its input: " Germany " is
    // found as "germany". An empty country is not in the set and gets the city-first order.
    static const QSet<QString> kCodeFirst{
        QStringLiteral("germany"), QStringLiteral("deutschland"), QStringLiteral("de"), QStringLiteral("france"),
        QStringLiteral("fr"), QStringLiteral("austria"), QStringLiteral("österreich"), QStringLiteral("at"),
        QStringLiteral("switzerland"), QStringLiteral("schweiz"), QStringLiteral("suisse"), QStringLiteral("ch"),
        QStringLiteral("italy"), QStringLiteral("italia"), QStringLiteral("it"), QStringLiteral("spain"),
        QStringLiteral("españa"), QStringLiteral("es"), QStringLiteral("netherlands"), QStringLiteral("nederland"),
        QStringLiteral("nl"), QStringLiteral("belgium"), QStringLiteral("belgië"), QStringLiteral("belgique"),
        QStringLiteral("be"), QStringLiteral("denmark"), QStringLiteral("danmark"), QStringLiteral("dk"),
        QStringLiteral("sweden"), QStringLiteral("sverige"), QStringLiteral("se"), QStringLiteral("norway"),
        QStringLiteral("norge"), QStringLiteral("no"), QStringLiteral("finland"), QStringLiteral("suomi"),
        QStringLiteral("fi"), QStringLiteral("poland"), QStringLiteral("polska"), QStringLiteral("pl"),
        QStringLiteral("portugal"), QStringLiteral("pt")};
    return kCodeFirst.contains(country.trimmed().toLower());
}

QString joined(const QStringList &parts, const QString &separator)
{
    // Blank parts are dropped before joining, so a missing field leaves no stray separator.
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(separator);
}

} // namespace

QString KMDPostalAddressFormatter::mailingAddress(const VCardPostalAddress &a)
{
    QStringList lines;
    if (!a.poBox.isEmpty())
        lines << a.poBox;
    if (!a.extended.isEmpty())
        lines << a.extended;
    // One street field may hold several lines; each becomes its own line and blank ones vanish.
    for (const QString &street : a.street.split(QLatin1Char('\n')))
        if (!street.trimmed().isEmpty())
            lines << street.trimmed();
    QString cityLine;
    // With Germany, 10115 and Berlin the line is "10115 Berlin"; with Springfield, IL and 62701
    // and no country it is "Springfield, IL 62701". An inner join that comes out empty is dropped
    // by the outer one.
    if (postalCodeFirst(a.country))
        cityLine = joined({joined({a.postalCode, a.locality}, QStringLiteral(" ")), a.region}, QStringLiteral(", "));
    else
        cityLine = joined({a.locality, joined({a.region, a.postalCode}, QStringLiteral(" "))}, QStringLiteral(", "));
    if (!cityLine.isEmpty())
        lines << cityLine;
    if (!a.country.isEmpty())
        lines << a.country;
    return lines.join(QLatin1Char('\n'));
}

QStringList KMDEditorContactSearch::defaultFolders()
{
    // Stays empty without a settings controller, and the folders are then derived from an empty
    // list.
    QVariantList setting;
    if (KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults())
        setting = defaults->arrayForKey(QStringLiteral("KMContactCardFolders"));
    return VCardContactCards(VCardContactCards::foldersFromSetting(setting)).readFolders();
}

KMDEditorContactRows KMDEditorContactSearch::rowsForCards(const QList<VCard> &cards)
{
    KMDEditorContactRows rows;
    for (const VCard &card : cards) {
        if (card.fullName.isEmpty() || card.postalAddresses.isEmpty())
            continue;
        const QString marker = card.isOrganisation ? QStringLiteral("🏢") : QStringLiteral("👤");
        for (const VCardPostalAddress &address : card.postalAddresses) {
            QString line = KMDPostalAddressFormatter::mailingAddress(address);
            if (line.isEmpty())
                continue;
            // The address "1 Main St" over "Springfield, IL 62701" becomes "1 Main St,
            // Springfield, IL 62701".
            line.replace(QLatin1Char('\n'), QStringLiteral(", "));
            // The three-argument form substitutes in a single pass, so a "%3" inside a name is not
            // taken for a placeholder.
            rows.titles << QStringLiteral("%1 %2, %3").arg(marker, card.fullName, line);
            rows.items << QVariantMap{{QStringLiteral("title"), card.fullName}, {QStringLiteral("address"), line}};
        }
    }
    return rows;
}

KMDEditorContactRows KMDEditorContactSearch::search(const QString &text, const QStringList &folders)
{
    QList<VCard> cards;
    bool anyReadable = false;
    for (const QString &folder : folders) {
        const VCardFolder f(folder);
        if (!f.isAuthorized())
            continue;
        // One readable folder is enough to clear accessDenied, even if no card matches; an empty
        // folder list leaves it set.
        anyReadable = true;
        // Results are appended folder by folder without merging, so a contact returned by two
        // folders yields rows twice.
        cards += f.cardsMatchingName(text);
    }
    KMDEditorContactRows rows = rowsForCards(cards);
    rows.accessDenied = !anyReadable;
    return rows;
}
