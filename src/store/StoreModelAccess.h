// What item identifiers need of the store without its class: the current model, and the object
// ID of an object URI of the open database (null when none is open or the URI is not one of its).
// Defined with the store's opening.
#pragma once

#include "platform/objectstore/ObjectID.h"

#include <QUrl>
#include <memory>

namespace km::ostore {
class Model;
}

namespace km::store {

std::shared_ptr<const km::ostore::Model> currentStoreModel();
km::ostore::ObjectID storeObjectIDForURI(const QUrl &uri);

} // namespace km::store
