/*
 * Defines the destructors of four interface classes out of line, so their headers need only
 * declare them.
 */
#include "platform/predicate/KeyValue.h"
#include "platform/predicate/NSPredicateExtensions.h"
#include "platform/predicate/SqlTranslator.h"

namespace km::pred {

KeyValueObject::~KeyValueObject() = default;
ObjectAdapter::~ObjectAdapter() = default;
SqlSchema::~SqlSchema() = default;

} // namespace km::pred

KMPredicateObjectResolver::~KMPredicateObjectResolver() = default;
