#include "intermediary/VCardContactCards.h"

namespace {

km::model::ContactCard cardOf(const km::contacts::VCard &card) { return {card.identifier, card.fullName, card.emails}; }

} // namespace

std::optional<km::model::ContactCard> VCardContactCards::cardWithIdentifier(const QString &identifier, QString *error)
{
    const std::optional<km::contacts::VCard> card = m_folder.cardWithIdentifier(identifier, error);
    return card ? std::optional(cardOf(*card)) : std::nullopt;
}

QList<km::model::ContactCard> VCardContactCards::cardsWithEmail(const QString &email, QString *error)
{
    QList<km::model::ContactCard> cards;
    for (const km::contacts::VCard &card : m_folder.cardsWithEmail(email, error))
        cards.append(cardOf(card));
    return cards;
}
