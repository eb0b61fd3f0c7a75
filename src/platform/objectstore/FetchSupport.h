// What the fetch files share (FetchObjects.cpp, FetchPlanKey.h, FetchDictionaries.cpp): the
// request's stored-row bounds as SQL, the collation of a sort comparator, objects as predicate values.
#pragma once

#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ObjectRef.h"
#include "platform/predicate/Predicate.h"
#include "platform/predicate/SqlTranslator.h"

#include <QString>
#include <QVariant>

namespace km::ostore::fetch {

inline QVariant asObject(ManagedObject *o)
{
    return QVariant::fromValue(ObjectRef<>(o));
}

inline QString collationFor(Comparator c)
{
    switch (c) {
    case Comparator::Compare:
        return {};
    case Comparator::CaseInsensitive:
        return QStringLiteral(" COLLATE KM_CI");
    case Comparator::LocalizedCaseInsensitive:
        return QStringLiteral(" COLLATE KM_LOCALIZED_CI");
    }
    return {};
}

// Whether made is p or one of the conditions p ANDs.
bool andsIn(const pred::Predicate &p, const pred::Predicate &made);

// The request's bounds on stored rows as SQL (empty when it has none, or its predicate no longer
// implies them), their values appended to binds.
QString storedRowBoundsSql(const FetchRequest &req, const EntityDesc *entity, const Coordinator &coordinator,
                           pred::SqlTranslator &t, QVariantList *binds);

} // namespace km::ostore::fetch
