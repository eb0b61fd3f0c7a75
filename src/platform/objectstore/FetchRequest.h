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

    // For a predicate that asks for rows overlapping [from, to] (end >= from, start <= to) on a
    // kept span (EntityDesc::keptSpans): the stored rows are looked for with start in [from minus
    // the longest span stored, to] as well, so an index bounds the start on both sides. Changes no
    // result; a missing bound leaves that side open, a store not keeping the span leaves it out.
    struct SpanWindow {
        QString startAttribute;
        QVariant from, to;
    };
    std::optional<SpanWindow> spanWindow;
    // To-one relationships (keys in this entity's table) that the predicate asks to be set: the
    // stored rows are looked for through their key's index as well (a key range; IS NOT NULL
    // alone is no index bound). Changes no result.
    QStringList setToOneKeys;
};

} // namespace km::ostore
