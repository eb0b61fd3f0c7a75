// Matching attendees against the user's contact cards (through the registered contacts layer).
#pragma once

#include "intermediary/LVAttendeeProtocol.h"
#include "model/IContactCards.h"

#include <optional>

class BXAttendeeUtility {
public:
    BXAttendeeUtility() = delete;
    // Name, an e-mail (the given one, else the card's first) and the card identifier. A card
    // given without its name or addresses is read again by identifier; a card that cannot be
    // completed leaves the target unchanged.
    static void copyDataFromCNContact(const km::model::ContactCard &card, const QString &email, LVAttendeeProtocol &target);
    // The first card holding the attendee's e-mail (compared without regard to case); none without
    // a contacts layer, an address or a match, or on a read error.
    static std::optional<km::model::ContactCard> resolveCNontactInItem(const LVAttendeeProtocol &attendee);
};
