// What every step of the data updates shares: the store, the routine's log location, fetches of
// exactly one entity, saves that end the routine when they fail, and batch loops that always end.
#pragma once

#include "platform/base/Date.h"
#include "platform/base/Log.h" // std::source_location, with the stand-in older clang needs
#include "platform/objectstore/ManagedObject.h"
#include "store/KMFetchRequest.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <optional>
#include <stdexcept>

class KMCalCalendarStore;

// How a step's request fetches: exactly the entity unless asked, as faults unless asked, no limit.
struct KMCalCalendarStoreLVDataUpdatesFetch {
    bool withSubEntities = false;
    bool asFaults = true;
    int limit = 0;
    int offset = 0;
};

class KMCalCalendarStoreLVDataUpdatesRun
{
public:
    using ManagedObject = km::ostore::ManagedObject;
    using ObjectList = km::ostore::ObjectList;

    // Raised by a step that cannot go on; the routine catches it, logs and archives the database.
    struct StepFailure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    using Fetch = KMCalCalendarStoreLVDataUpdatesFetch;

    KMCalCalendarStoreLVDataUpdatesRun(KMCalCalendarStore *store, const std::source_location &where)
        : m_store(store), m_where(where)
    {
    }

    KMCalCalendarStore *store() const { return m_store; }

    // ---- log lines, all under the routine's location ----
    void warn(const QString &line) const;
    void verbose(const QString &line) const;
    void info(const QString &line) const;
    // Verbose, and only with the debug topic on.
    void debug(const QString &line) const;
    // Warning, repeated at info level when any logging topic is on (the first seven steps).
    void milestone(const QString &line) const;
    void error(const QString &line) const;

    // ---- fetching ----
    // A request for the entity with the parsed predicate (none for an empty format).
    static KMFetchRequest request(const QString &entity, const QString &format = QString(),
                                  const QVariantList &arguments = {}, const Fetch &options = Fetch());
    ObjectList fetch(const KMFetchRequest &request) const;
    ObjectList fetch(const QString &entity, const QString &format = QString(), const QVariantList &arguments = {},
                     const Fetch &options = Fetch()) const;
    // Nullopt when the count failed.
    std::optional<qint64> count(const KMFetchRequest &request) const;

    // ---- changing ----
    // The store's save; a failed save raises StepFailure (the store has rolled back).
    void save() const;
    void deleteObjects(const ObjectList &objects) const;
    // The step's "now": taken at the first call after beginStep().
    km::Date now();
    void beginStep() { m_now.reset(); }
    // needsSync YES and lastModified now on one record.
    void markNeedsSync(ManagedObject *record);
    // One of the item's sync-info records (the first), or null.
    static ManagedObject *anySyncInfo(const ManagedObject *item);

    // ---- batches ----
    // Runs fetch-and-work rounds until a fetch finds nothing. A round whose objects include one of
    // the previous round's (the work did not take) ends the loop with a warning, so the loop ends
    // whatever the work does. Answers the number of rounds that did work.
    int repeatUntilEmpty(const KMFetchRequest &request, const QString &what,
                         const std::function<void(const ObjectList &)> &work) const;

    // Objects of the entity, by class name.
    static bool isKind(const ManagedObject *object, QStringView entity)
    {
        return object && object->isKindOfEntity(entity);
    }

private:
    void write(int mask, const QString &line) const;

    KMCalCalendarStore *m_store;
    std::source_location m_where;
    std::optional<km::Date> m_now;
};
