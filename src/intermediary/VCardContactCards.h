// The contacts layer's vCard folder as the data model's contact cards; registered at start-up.
#pragma once

#include "model/IContactCards.h"
#include "platform/contacts/VCardFolder.h"

class VCardContactCards : public km::model::IContactCards {
public:
    explicit VCardContactCards(QString folder) : m_folder(std::move(folder)) {}
    std::optional<km::model::ContactCard> cardWithIdentifier(const QString &identifier, QString *error) override;
    QList<km::model::ContactCard> cardsWithEmail(const QString &email, QString *error) override;

private:
    km::contacts::VCardFolder m_folder;
};
