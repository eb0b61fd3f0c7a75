// The user's contact cards: a folder of vCard files (.vcf), each holding one or more cards. Read
// are FN, EMAIL and UID; a card without UID is named by its file and position. The folder being
// readable is what authorises access. Oversized files and malformed cards are skipped with a
// warning; the other cards stay usable.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace km::contacts {

struct VCard {
    QString identifier;
    QString fullName;
    QStringList emails; // in card order
};

class VCardFolder {
public:
    // Larger files are skipped.
    static constexpr qint64 kMaximumFileBytes = 1024 * 1024;

    explicit VCardFolder(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

    // The folder exists and can be listed and read.
    bool isAuthorized() const;
    // Every usable card, files in name order. Nothing (and *error) when the folder cannot be read.
    // Files are read once and again only when their inode, size or time changed.
    QList<VCard> allCards(QString *error = nullptr) const;
    std::optional<VCard> cardWithIdentifier(const QString &identifier, QString *error = nullptr) const;
    // Cards holding the address, compared without regard to case.
    QList<VCard> cardsWithEmail(const QString &email, QString *error = nullptr) const;

    // The cards of one file's text; `origin` names cards without UID.
    static QList<VCard> parse(const QString &text, const QString &origin);

private:
    static QList<VCard> readFile(const QString &path, const QString &file);
    QString m_path;
};

} // namespace km::contacts
