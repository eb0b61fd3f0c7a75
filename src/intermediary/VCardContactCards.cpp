/*
 * Looks up contact cards in a list of vCard folders and their immediate subfolders, and converts
 * each hit to the data model's card. Both lookups list the folders afresh, so one created or
 * removed between calls is noticed. The identifier lookup stops at the first match, while the
 * email lookup gathers from every folder.
 */
#include "intermediary/VCardContactCards.h"

#include <QDir>
#include <QFileInfo>

namespace {

km::model::ContactCard cardOf(const km::contacts::VCard &card) { return {card.identifier, card.fullName, card.emails}; }

// The first error of several folders is the one reported.
void keepFirst(QString *error, const QString &found)
{
    // The error place may be null, and text already in it when the lookup starts is kept too.
    if (error && error->isEmpty() && !found.isEmpty())
        *error = found;
}

} // namespace

VCardContactCards::VCardContactCards(const QStringList &folders) : m_folders(folders) {}

QString VCardContactCards::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/contacts");
}

QStringList VCardContactCards::foldersFromSetting(const QVariantList &setting)
{
    QStringList folders{defaultFolder()};
    for (const QVariant &v : setting) {
        // Cleaning comes before the comparison, so "/a/b/" and "/a/b" count as one folder.
        const QString path = QDir::cleanPath(v.toString());
        if (!v.toString().isEmpty() && !folders.contains(path))
            folders.append(path);
    }
    return folders;
}

QStringList VCardContactCards::readFolders() const
{
    QStringList out;
    for (const QString &folder : m_folders) {
        if (!QFileInfo(folder).isDir())
            continue;
        out.append(folder);
        const QDir dir(folder);
        // Sorting by name fixes the order, which decides whose card wins when two subfolders hold
        // the same identifier.
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            out.append(dir.filePath(sub));
    }
    return out;
}

std::optional<km::model::ContactCard> VCardContactCards::cardWithIdentifier(const QString &identifier, QString *error)
{
    for (const QString &folder : readFolders()) {
        QString failed;
        // A match returns at once, yet an error from an earlier folder stays reported beside the
        // card.
        if (const auto card = km::contacts::VCardFolder(folder).cardWithIdentifier(identifier, &failed))
            return cardOf(*card);
        keepFirst(error, failed);
    }
    return std::nullopt;
}

QList<km::model::ContactCard> VCardContactCards::cardsWithEmail(const QString &email, QString *error)
{
    QList<km::model::ContactCard> cards;
    for (const QString &folder : readFolders()) {
        QString failed;
        for (const km::contacts::VCard &card : km::contacts::VCardFolder(folder).cardsWithEmail(email, &failed))
            cards.append(cardOf(card));
        keepFirst(error, failed);
    }
    return cards;
}
