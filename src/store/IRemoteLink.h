// Header-only: the sending path of the link to the main application, as the store uses it.
#pragma once

#include "store/ServiceSlot.h"

#include <QVariantMap>

namespace km::store {

class IRemoteLink : public ServiceSlot<IRemoteLink> {
public:
    virtual ~IRemoteLink() = default;
    // A change dictionary for the main application; dropped when it is not running.
    virtual void sendChangeDictionary(const QVariantMap &changes) = 0;
    virtual void sendDatabaseRefreshed() = 0;
    virtual void sendDatabaseWillClose() = 0;
};

} // namespace km::store
