// One aggregate over the objects of an entity: function ("sum:", "max:", "min:", "count:",
// "average:") of an attribute key path, with an optional predicate.
#pragma once

#include "platform/predicate/Predicate.h"

#include <QString>
#include <QVariant>

namespace km::ostore {
class Context;
}

// The value of the aggregate (as a 64-bit integer), or invalid when the fetch fails (logged).
QVariant aggregateOperationOnAttributeWithPredicateInManagedObjectContext(const QString &entityName,
                                                                        const QString &function,
                                                                        const QString &attribute,
                                                                        const km::pred::Predicate &predicate,
                                                                        km::ostore::Context *context);
