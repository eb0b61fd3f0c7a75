// A store for items kept only in the system calendars and reminders: its context is never saved;
// a save writes the changed items to the system calendars and announces the change as if the
// database had changed. Fetches that carry it count themselves in and out, and an invalidation
// asked for while they run waits for the last one.
#pragma once

#include "store/KMCalCalendarStore.h"

#include <memory>

class KMCalTemporaryCalendarStore : public KMCalCalendarStore
{
public:
    static inline const QString kName = QStringLiteral("Temp Store");

    // A new context on the process coordinator, named "Temp Store", change tracking for sync off.
    static std::shared_ptr<KMCalTemporaryCalendarStore> TemporaryStore();

    explicit KMCalTemporaryCalendarStore(
        std::unique_ptr<km::ostore::Context> context,
        std::optional<QSet<km::ostore::ObjectID>> accountsToIgnore = std::nullopt);
    ~KMCalTemporaryCalendarStore() override;

    qint64 activeFetchCount() const { return m_activeFetchCount; }
    void increaseActiveFetchCount();
    void decreaseActiveFetchCount();
    bool automaticallyInvalidateStore() const { return m_automaticallyInvalidate; }
    void setAutomaticallyInvalidateStore(bool on) { m_automaticallyInvalidate = on; }
    // Postponed to the end of the last running fetch.
    void invalidateStoreReference() override;
    bool isInvalidated() const { return m_invalidated; }

    // Not queued for insertion into the system calendars at the next save.
    km::ostore::ManagedObject *insertTemporaryObjectOfType(const QString &className);
    km::ostore::ManagedObject *fetchObjectWithID(const AlmanderID &identifier);
    km::ostore::ManagedObject *fetchEventWithID(const AlmanderID &identifier);

    bool updateEventForSpan(km::ostore::ManagedObject *event, int span,
                            km::ostore::ManagedObject **resultEvent = nullptr, km::Error *error = nullptr);
    void deleteEventForSpan(km::ostore::ManagedObject *event, int span);

    // Never writes the database; always succeeds.
    km::Error saveChangesForcingSave(bool force) override;
    void fakeSave();

    const km::ostore::ObjectList &tempEKObjectsForDeleteNotification() const { return m_deleted; }
    const km::ostore::ObjectList &tempEKObjectsForUpdateNotification() const { return m_updated; }

private:
    // Logs the edit; only system events outside a bridge operation are edited by span.
    bool acceptsSpanEdit(km::ostore::ManagedObject *event, int span, const char *verb,
                         const char *method) const;

    qint64 m_activeFetchCount = 0;
    bool m_automaticallyInvalidate = true;
    bool m_invalidated = false;
    km::ostore::ObjectList m_deleted;
    km::ostore::ObjectList m_updated;
};
