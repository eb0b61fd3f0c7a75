/*
 * Finds the contact card for an attendee's e-mail and copies a card's data into any
 * LVAttendeeProtocol target, both through the registered contacts layer.
 */
#include "intermediary/BXAttendeeUtility.h"

void BXAttendeeUtility::copyDataFromCNContact(const km::model::ContactCard &card, const QString &email,
                                              LVAttendeeProtocol &target)
{
    std::optional<km::model::ContactCard> complete = card;
    // Both must be missing for a second read; a card with a name but no addresses is used as it
    // is.
    if (card.fullName.isEmpty() && card.emails.isEmpty()) {
        km::model::IContactCards *cards = km::model::IContactCards::registered();
        complete = cards ? cards->cardWithIdentifier(card.identifier, nullptr) : std::nullopt;
    }
    if (!complete)
        return;
    target.setCommonName(complete->fullName);
    // value(0) gives an empty string for an empty list, where first() would not be allowed.
    target.setEmail(!email.isEmpty() ? email : complete->emails.value(0));
    target.setContactIdentifier(complete->identifier);
}

std::optional<km::model::ContactCard> BXAttendeeUtility::resolveCNontactInItem(const LVAttendeeProtocol &attendee)
{
    km::model::IContactCards *cards = km::model::IContactCards::registered();
    const QString email = attendee.email();
    if (!cards || email.isEmpty())
        return std::nullopt;
    QString error;
    const QList<km::model::ContactCard> found = cards->cardsWithEmail(email, &error);
    // An error discards the result even if some cards were returned.
    if (!error.isEmpty() || found.isEmpty())
        return std::nullopt;
    return found.first();
}
