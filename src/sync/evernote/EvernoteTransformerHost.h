// What the note transformer needs of the Evernote sync operation that owns it: the account in a
// store, its record helpers and the conditional log.
#pragma once

#include "platform/objectstore/ManagedObject.h"

#include <QString>
#include <functional>

class KMCalCalendarStore;
class KMSyncAccount;

namespace km::evernote {

class EvernoteTransformerHost {
public:
    virtual ~EvernoteTransformerHost() = default;

    // The operation's account in the store passed (null without one).
    virtual KMSyncAccount *syncAccountInStore(KMCalCalendarStore *store) const = 0;
    // The local item of the account's record with this uid and item class; null when none.
    virtual km::ostore::ManagedObject *sourceObjectForUID(const QString &uid, const QString &classType,
                                                          KMCalCalendarStore *store) const = 0;
    // Links the uid to the item through the account's record (made when missing); null without one.
    virtual km::ostore::ManagedObject *setUIDForObject(const QString &uid, km::ostore::ManagedObject *object,
                                                       KMCalCalendarStore *store) = 0;
    // One info line when sync logging is on; the message is built only then.
    virtual void conditionalLogMessage(const std::function<QString()> &message) const = 0;
};

} // namespace km::evernote
