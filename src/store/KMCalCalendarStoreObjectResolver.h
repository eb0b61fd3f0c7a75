// Object URIs read from outside (archived requests, stored predicates) become objects of one
// store; a URI is only ever parsed into an object ID of this store's database, never pasted.
#pragma once

#include "platform/predicate/NSPredicateExtensions.h"

class KMCalCalendarStore;

class KMCalCalendarStoreObjectResolver : public KMPredicateObjectResolver
{
public:
    explicit KMCalCalendarStoreObjectResolver(KMCalCalendarStore *store) : m_store(store) {}
    QVariant objectWithURI(const QUrl &uri) const override;

private:
    KMCalCalendarStore *m_store;
};
