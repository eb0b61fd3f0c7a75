// The user's contact cards: a folder of vCard files (.vcf), each holding one or more cards. Read
// are FN (else the name from N), EMAIL, UID, ADR and the kind (KIND, or X-ABShowAs); a card
// without UID is named by its file and position. Folded lines and quoted-printable values are
// read; PHOTO values are skipped unread. A malformed line is skipped and the card kept. The
// folder being readable is what authorises access. Oversized files and files that are not UTF-8
// are skipped with a warning; the other cards stay usable.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace km::contacts {

// One ADR value: its seven components.
struct VCardPostalAddress {
    QString poBox, extended, street, locality, region, postalCode, country;
    bool isEmpty() const;
    bool operator==(const VCardPostalAddress &) const = default;
};

// A URL entry with its label: X-ABLabel of the entry's group, else its TYPE parameter.
struct VCardURL {
    QString label;
    QString value;
    bool operator==(const VCardURL &) const = default;
};

struct VCard {
    QString identifier;
    QString fullName;
    QStringList emails; // in card order
    QList<VCardPostalAddress> postalAddresses; // in card order
    bool isOrganisation = false;
    QList<VCardURL> urls; // in card order
    QString file;         // the file's name in its folder (empty for parsed text)
};

class VCardFolder {
public:
    // Larger files are skipped (an exported address book of a few thousand cards with photos
    // takes several MB).
    static constexpr qint64 kMaximumFileBytes = 64 * 1024 * 1024;

    explicit VCardFolder(QString path) : m_path(std::move(path)) {}
    const QString &path() const { return m_path; }

    // The folder exists and can be listed and read.
    bool isAuthorized() const;
    // Every usable card, files in name order. Nothing (and *error) when the folder cannot be read.
    // Files are read once and again only when their inode, size or time changed (a cache by path
    // shared by every folder object of the process, safe on any thread).
    QList<VCard> allCards(QString *error = nullptr) const;
    std::optional<VCard> cardWithIdentifier(const QString &identifier, QString *error = nullptr) const;
    // Cards holding the address, compared without regard to case.
    QList<VCard> cardsWithEmail(const QString &email, QString *error = nullptr) const;
    // Cards whose full name holds the text, ignoring case and diacritics; nothing for empty text.
    QList<VCard> cardsMatchingName(const QString &text, QString *error = nullptr) const;
    static bool nameMatches(const QString &fullName, const QString &text);
    // An ADR value: up to seven ';'-separated components (backslash escapes honoured); nothing for
    // more than seven or for an address with every component empty.
    static std::optional<VCardPostalAddress> parsePostalAddress(const QString &value);

    // The cards of one file's text; `origin` names cards without UID.
    static QList<VCard> parse(const QString &text, const QString &origin);
    // The first card of vCard bytes; none when they are not UTF-8 or hold no complete card.
    static std::optional<VCard> cardFromBytes(const QByteArray &bytes, const QString &origin = QStringLiteral("data"));
    // "Prefix Given Additional Family Suffix" of an N value, empty parts left out.
    static QString fullNameFromStructuredName(const QString &value);

    // ---- writing (files replaced atomically, every other line kept as it was) ----
    // Appends "itemN.URL:value" with "itemN.X-ABLabel:label" (N unused in the card) to the card.
    // The value and label must be one line of text.
    bool addLabelledURL(const QString &identifier, const QString &label, const QString &value,
                        QString *error = nullptr) const;
    // The text of one card as its file holds it (BEGIN to END); none when it cannot be read.
    std::optional<QByteArray> cardText(const QString &identifier, QString *error = nullptr) const;
    // Writes one received card to a new file "<UUID>.vcf"; its identifier. Refused: more than
    // kMaximumFileBytes, not UTF-8, or not exactly one card.
    std::optional<QString> addCard(const QByteArray &bytes, QString *error = nullptr) const;

    // Forgets every file read (tests and benchmarks start cold with it).
    static void clearCache();

    // A file's cards as the cache keeps them.
    struct CachedFile;

private:
    static CachedFile readFile(const QString &path, const QString &file);
    // Each usable card with its folded full name, files in name order; false when the folder
    // cannot be read.
    bool visitCards(QString *error, const std::function<void(const VCard &, const QString &foldedName)> &visit) const;
    QString m_path;
};

} // namespace km::contacts
