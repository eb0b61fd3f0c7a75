// Header-only: the user's contact cards as the data model reads them. The contacts layer registers
// its implementation at start-up (tests register fakes); until then the slot answers null and the
// model uses the values it has.
#pragma once

#include "store/ServiceSlot.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace km::model {

struct ContactCard {
    QString identifier;
    QString fullName;   // in the user's full-name style
    QStringList emails; // in card order
};

class IContactCards : public km::store::ServiceSlot<IContactCards> {
public:
    virtual ~IContactCards() = default;
    // The card with the identifier; nullopt when there is none. A read error is put into *error
    // (when given) and answers nullopt.
    virtual std::optional<ContactCard> cardWithIdentifier(const QString &identifier, QString *error) = 0;
    // The cards holding the address (compared without regard to case), in the store's order.
    virtual QList<ContactCard> cardsWithEmail(const QString &email, QString *error) = 0;
};

} // namespace km::model
