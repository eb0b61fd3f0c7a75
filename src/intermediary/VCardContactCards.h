// The contacts layer's vCard folders as the data model's contact cards; registered at start-up.
// A folder that does not exist holds no cards and is no error.
#pragma once

#include "model/IContactCards.h"
#include "platform/contacts/VCardFolder.h"

#include <QStringList>
#include <QVariantList>

class VCardContactCards : public km::model::IContactCards {
public:
    explicit VCardContactCards(const QString &folder) : VCardContactCards(QStringList{folder}) {}
    // The folders in order; each with its immediate subfolders (the address books of a vdir tree).
    explicit VCardContactCards(const QStringList &folders);

    // "$XDG_DATA_HOME/contacts" (the home's ".local/share/contacts" without the variable).
    static QString defaultFolder();
    // The default folder followed by the setting's paths (strings), each once.
    static QStringList foldersFromSetting(const QVariantList &setting);

    std::optional<km::model::ContactCard> cardWithIdentifier(const QString &identifier, QString *error) override;
    QList<km::model::ContactCard> cardsWithEmail(const QString &email, QString *error) override;
    // The folders read (existing ones only, subfolders included), as of now.
    QStringList readFolders() const;

private:
    QStringList m_folders;
};
