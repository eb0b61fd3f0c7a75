// Fetch requests: entity, predicate, sort, paging, result kinds, aggregates.
#pragma once

#include "platform/objectstore/Model.h"
#include "platform/predicate/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <variant>

namespace km::ostore {

enum class ResultType { Objects, ObjectIDs, Dictionaries };
enum class Comparator {
    Compare,                    // plain compare
    CaseInsensitive,            // caseInsensitiveCompare
    LocalizedCaseInsensitive,   // localizedCaseInsensitiveCompare
};

struct SortDescriptor {
    QString keyPath;
    bool ascending = true;
    Comparator comparator = Comparator::Compare;
};

// A computed column of a dictionary fetch: "sum:(x)", "min:(x)", "max:(x)", "count:(x)", "average:(x)"
// or a plain key path, stored in the result under name and converted to resultType.
struct ExpressionDescription {
    QString name;
    pred::Expression expression;
    AttrType resultType = AttrType::Int64;
};

class FetchRequest {
public:
    explicit FetchRequest(QString entity = {}) : entityName(std::move(entity)) {}

    QString entityName;
    bool includesSubentities = true;
    pred::Predicate predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;                   // 0 = no limit
    int fetchOffset = 0;
    int fetchBatchSize = 0;               // hint only
    bool includesPendingChanges = true;   // unsaved inserts and updates match, deleted objects do not
    bool returnsObjectsAsFaults = true;   // false: rows are read in the same fetch
    bool includesPropertyValues = true;
    bool returnsDistinctResults = false;  // dictionaries only
    bool shouldRefreshRefetchedObjects = false;   // objects already here are refreshed (pending changes kept)
    ResultType resultType = ResultType::Objects;
    QList<std::variant<QString, ExpressionDescription>> propertiesToFetch;   // dictionaries
    QStringList relationshipKeyPathsForPrefetching;                          // loaded with the results

    // Bounds on the stored rows that a predicate implies, for the indexes (they change no result).
    // Used while that predicate is the request's or one of the conditions it ANDs: a request whose
    // predicate was replaced leaves them out.
    struct StoredRowBounds {
        pred::Predicate impliedBy;
        // A kept span (EntityDesc::keptSpans) of rows overlapping [from, to] (end >= from, start <=
        // to): their start lies in [from minus the longest span stored, to], which an index bounds
        // on both sides. A missing bound leaves that side open; a store not keeping the span, both.
        QString spanStart;
        QVariant from, to;
        // To-one relationships (keys in this entity's table) that must be set: a key range, which
        // their index bounds (IS NOT NULL alone is no index bound).
        QStringList setToOneKeys;
    };
    std::optional<StoredRowBounds> storedRowBounds;
};

} // namespace km::ostore
