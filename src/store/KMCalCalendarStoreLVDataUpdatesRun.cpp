/*
 * Gives the update steps one way to reach the store, so that predicates, saves and log lines
 * behave alike in them. A step builds a request from format text, fetches or counts through the
 * store's helpers, changes the objects and then saves; a predicate that does not parse and a save
 * that fails both surface as StepFailure, which unwinds the step. The only state that changes
 * between calls is the cached time behind now(), which beginStep() clears, so records marked
 * within one step share one timestamp. repeatUntilEmpty() builds on fetch() and leaves changing
 * and saving to its callback.
 */
#include "store/KMCalCalendarStoreLVDataUpdatesRun.h"

#include "platform/base/Log.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QSet>

using km::ostore::ObjectID;

void KMCalCalendarStoreLVDataUpdatesRun::write(int mask, const QString &line) const
{
    if (km::log::isLogged(mask))
        km::log::write(mask, line, m_where);
}

void KMCalCalendarStoreLVDataUpdatesRun::warn(const QString &line) const
{
    write(km::log::WarningMask, line);
}

void KMCalCalendarStoreLVDataUpdatesRun::verbose(const QString &line) const
{
    write(km::log::VerboseMask, line);
}

void KMCalCalendarStoreLVDataUpdatesRun::info(const QString &line) const
{
    write(km::log::InfoMask, line);
}

void KMCalCalendarStoreLVDataUpdatesRun::debug(const QString &line) const
{
    // Two gates apply: the debug topic here and the verbose mask in write().
    if (km::log::topicEnabled(km::log::DebugOnly))
        write(km::log::VerboseMask, line);
}

void KMCalCalendarStoreLVDataUpdatesRun::milestone(const QString &line) const
{
    warn(line);
    if (km::log::topicMask() != 0)
        info(line);
}

void KMCalCalendarStoreLVDataUpdatesRun::error(const QString &line) const
{
    write(km::log::ErrorMask, line);
}

KMFetchRequest KMCalCalendarStoreLVDataUpdatesRun::request(const QString &entity, const QString &format,
                                                           const QVariantList &arguments, const Fetch &options)
{
    KMFetchRequest r(entity);
    r.includesSubentities = options.withSubEntities;
    r.returnsObjectsAsFaults = options.asFaults;
    r.fetchLimit = options.limit;
    r.fetchOffset = options.offset;
    if (!format.isEmpty()) {
        km::Error error;
        r.predicate = km::pred::Predicate::parse(format, arguments, &error);
        // An unparsable format must not go on as a null predicate, because a request without one
        // selects every object of the entity.
        if (r.predicate.isNull())
            throw StepFailure(QStringLiteral("bad predicate \"%1\": %2").arg(format, error.toString()).toStdString());
    }
    return r;
}

km::ostore::ObjectList KMCalCalendarStoreLVDataUpdatesRun::fetch(const KMFetchRequest &request) const
{
    return KMCalCalendarStoreFetching::objectsForFetchRequest(m_store, &request);
}

km::ostore::ObjectList KMCalCalendarStoreLVDataUpdatesRun::fetch(const QString &entity, const QString &format,
                                                                 const QVariantList &arguments,
                                                                 const Fetch &options) const
{
    return fetch(request(entity, format, arguments, options));
}

std::optional<qint64> KMCalCalendarStoreLVDataUpdatesRun::count(const KMFetchRequest &request) const
{
    const qint64 n = KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(m_store, &request);
    // The sentinel becomes nullopt, so a count of 0 still means that nothing matched.
    if (n == KMCalCalendarStoreFetching::kNotFound)
        return std::nullopt;
    return n;
}

void KMCalCalendarStoreLVDataUpdatesRun::save() const
{
    const km::Error error = m_store->saveChanges();
    if (error)
        throw StepFailure(QStringLiteral("save failed: %1").arg(error.toString()).toStdString());
}

void KMCalCalendarStoreLVDataUpdatesRun::deleteObjects(const ObjectList &objects) const
{
    KMCalCalendarStoreLookups::deleteObjects(m_store, objects);
}

km::Date KMCalCalendarStoreLVDataUpdatesRun::now()
{
    if (!m_now)
        m_now = km::Date::now();
    return *m_now;
}

void KMCalCalendarStoreLVDataUpdatesRun::markNeedsSync(ManagedObject *record)
{
    if (!record)
        return;
    record->setValue(u"needsSync", true);
    record->setValue(u"lastModified", QVariant::fromValue(now()));
}

km::ostore::ManagedObject *KMCalCalendarStoreLVDataUpdatesRun::anySyncInfo(const ManagedObject *item)
{
    const ObjectList records = item ? item->toMany(u"syncInfo") : ObjectList();
    return records.isEmpty() ? nullptr : records.first().get();
}

// Fetches without moving an offset, so the callback has to delete its objects or change them until
// they no longer match. With a limit of 7500 and 16000 matches the rounds take 7500, 7500 and 1000
// objects, the fourth fetch is empty and the answer is 3.
int KMCalCalendarStoreLVDataUpdatesRun::repeatUntilEmpty(const KMFetchRequest &request, const QString &what,
                                                         const std::function<void(const ObjectList &)> &work) const
{
    QSet<ObjectID> previous;
    int rounds = 0;
    for (;;) {
        const ObjectList objects = fetch(request);
        if (objects.isEmpty())
            break;
        QSet<ObjectID> ids;
        for (const auto &o : objects)
            ids.insert(o->objectID());
        // One shared id is enough to stop, and the batch just fetched is then not handed to work,
        // not even its new objects.
        if (ids.intersects(previous)) {
            warn(QStringLiteral("Data Fix: %1 came back after they were handled; stopping.").arg(what));
            break;
        }
        work(objects);
        ++rounds;
        previous = std::move(ids);
    }
    return rounds;
}
