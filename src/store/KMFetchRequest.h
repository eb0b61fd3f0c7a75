// A fetch request of the calendar store: the object store's request plus what the store's fetch
// paths read besides the predicate (an event date window, the searched text, a separate filter and
// a temporary store for system-calendar items).
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/objectstore/FetchRequest.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class KMCalTemporaryCalendarStore;
class KMPredicateObjectResolver;

class KMFetchRequest : public km::ostore::FetchRequest
{
public:
    explicit KMFetchRequest(QString entity = {}) : FetchRequest(std::move(entity)) {}

    std::optional<km::Date> eventPredicateStartDate;
    std::optional<km::Date> eventPredicateEndDate;
    // The search condition is already in the predicate; the text serves the later fetch stages.
    QString searchString;
    bool searchComments = false;
    std::shared_ptr<KMCalTemporaryCalendarStore> tempStore;

    const km::pred::Predicate &filterPredicate() const { return m_filterPredicate; }
    // A non-null filter is ANDed after the current predicate; null only clears the field.
    void setFilterPredicate(const km::pred::Predicate &filter);

    // The platform settings, window and temporary store; the filter ANDed in once more; no search.
    KMFetchRequest copy() const;

    // Keyed archive: the additions (not the temporary store) and the platform settings. Stored
    // objects in the predicate are written as object URIs.
    QByteArray archivedData(km::Error *error = nullptr) const;
    // Reads an archive made by archivedData. The entity must be one of model's; predicates hold only
    // comparisons and compounds; object URIs become objects through resolver (nil when unknown).
    static std::optional<KMFetchRequest> fromArchivedData(const QByteArray &data,
                                                          const km::ostore::Model &model,
                                                          const KMPredicateObjectResolver &resolver,
                                                          km::Error *error = nullptr);

    QString description() const;

private:
    km::pred::Predicate m_filterPredicate;
};
