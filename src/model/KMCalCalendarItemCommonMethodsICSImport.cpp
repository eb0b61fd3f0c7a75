// The ICS file import: a file's events (series before their exceptions) and to-dos into the
// default store, with the user's choice of calendar for new events.
#include "model/KMCalCalendarItemCommonMethods.h"

#include "icalendar/ICCalendar.h"
#include "model/ICSDroppedSeries.h"
#include "model/ICSFileText.h"
#include "model/ICSImportError.h"
#include "model/IPickCalendarForCalendarItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

#include <QSet>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

struct Entry {
    ICEventPtr ics;
    ObjectRef<KMCalEvent> local;
};

class ICSFileImport {
public:
    ICSFileImport(ICCalendarPtr calendar, KMCalCalendarStore *store) : m_calendar(std::move(calendar)), m_store(store)
    {
    }

    // The entries of the VEVENTs, series first; whether one of them needs a calendar.
    bool prepareEntries()
    {
        QList<Entry> exceptions;
        bool needsCalendar = false;
        for (const ICEventPtr &ics : m_calendar->events) {
            Entry entry{ics, ObjectRef<KMCalEvent>(KMCalEvent::findLocalEventForICEvent(ics.get(), m_store))};
            needsCalendar = needsCalendar || !entry.local;
            (ics->recurrenceID ? exceptions : m_entries).append(entry);
        }
        m_entries.append(exceptions);
        return needsCalendar;
    }

    void run(ManagedObject *calendar, const KMCalCalendarItemCommonMethods::ICSImportCompletion &completion)
    {
        km::ostore::Context *ctx = m_store->managedObjectContext();
        for (const ObjectRef<> &o : ctx->insertedObjects())
            m_insertedBefore.insert(o.get());

        km::Error pendingError;
        if (km::Error stop = importEvents(calendar, pendingError)) {
            completion(discardInserted(), stop);
            return;
        }
        if (m_calendar->method != ICAL_METHOD_CANCEL) {
            if (km::Error stop = importToDos()) {
                completion(discardInserted(), stop);
                return;
            }
            if (!m_calendar->toDos.isEmpty() && !pendingError.is(ICSImportError::kDomain, ICSImportError::RuleDropped))
                pendingError = {};
        }
        completion(m_results, pendingError);
    }

private:
    km::Error importEvents(ManagedObject *calendar, km::Error &pendingError)
    {
        const bool severalEvents = m_calendar->events.size() > 1;
        ICSDroppedSeries dropped;
        for (const Entry &entry : m_entries) {
            KMCalEvent *local = entry.local.get();
            if (dropped.overrides(*entry.ics)) {
                local = dropped.firstOccurrence(*entry.ics);
                if (!local)
                    continue;
            }
            km::Error error;
            KMCalEvent *item = nullptr;
            if (m_calendar->method == ICAL_METHOD_REPLY) {
                KMCalEvent::handleReplyInICEvent(entry.ics.get(), m_calendar.get(), local, &error);
                item = local;
            } else {
                const KMCalEvent::LocalEvent mode = local                   ? KMCalEvent::LocalEvent::Given
                                                    : entry.ics->recurrenceID ? KMCalEvent::LocalEvent::LookUp
                                                                              : KMCalEvent::LocalEvent::MakeNew;
                item = KMCalEvent::eventFromICEvent(entry.ics, m_calendar.get(), mode, local, calendar, m_store, &error);
            }
            if (error.is(ICSImportError::kDomain, ICSImportError::OlderVersionOrNoMeeting) && severalEvents)
                continue;
            if (error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) {
                addResult(item);
                dropped.add(*entry.ics, item);
                pendingError = ICSImportError::joinedRuleDropped(pendingError, error);
                continue;
            }
            if (error.is(ICSImportError::kDomain, ICSImportError::OccurrenceCancelled)) {
                addResult(item);
                if (!severalEvents)
                    pendingError = error;
                continue;
            }
            if (error)
                return error;
            addResult(item);
        }
        return {};
    }

    km::Error importToDos()
    {
        KMCalTask::ICalImportTasksByUID byUID;
        for (const ICToDoPtr &toDo : m_calendar->toDos) {
            km::Error error;
            KMCalTask *task = KMCalTask::taskFromICToDo(toDo, m_calendar.get(), &byUID, &error);
            if (error)
                return error;
            addResult(task);
        }
        return {};
    }

    void addResult(ManagedObject *item)
    {
        if (item && !m_results.contains(ObjectRef<>(item)))
            m_results.append(ObjectRef<>(item));
    }

    // Deletes what this import inserted (the next save must not keep half a file); answers the
    // results that remain, the stored events it changed.
    ObjectList discardInserted()
    {
        km::ostore::Context *ctx = m_store->managedObjectContext();
        QSet<ManagedObject *> discarded;
        for (const ObjectRef<> &o : ctx->insertedObjects())
            if (!m_insertedBefore.contains(o.get()) && !o->isDeleted()) {
                discarded.insert(o.get());
                ctx->deleteObject(o.get());
            }
        KM_LOG_INFO(QStringLiteral("[KMCalCalendarItemCommonMethods calendarItemsFromICSFile:] Import stopped; %1 new "
                                   "objects discarded.")
                        .arg(discarded.size()));
        ObjectList kept;
        for (const ObjectRef<> &item : m_results)
            if (!discarded.contains(item.get()) && !item->isDeleted())
                kept.append(item);
        return kept;
    }

    ICCalendarPtr m_calendar;
    KMCalCalendarStore *m_store;
    QList<Entry> m_entries;
    ObjectList m_results;
    QSet<ManagedObject *> m_insertedBefore;
};

} // namespace

void KMCalCalendarItemCommonMethods::calendarItemsFromICSFileCompletionBlock(const QString &path,
                                                                           const ICSImportCompletion &completion)
{
    if (!completion)
        return;
    const QString text = ICSFileText::textOfFile(path);
    if (text.isEmpty()) {
        completion({}, {});
        return;
    }
    ICCalendarPtr calendar = ICCalendar::calendarWithString(text);
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!calendar || (calendar->events.isEmpty() && calendar->toDos.isEmpty()) || !store) {
        completion({}, {});
        return;
    }
    auto import = std::make_shared<ICSFileImport>(calendar, store);
    if (!import->prepareEntries()) {
        import->run(KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store), completion);
        return;
    }
    bool chosen = false;
    if (auto *chooser = km::model::IPickCalendarForCalendarItem::registered())
        chooser->runModal(false, [&](ManagedObject *picked) {
            if (!picked)
                return;
            chosen = true;
            import->run(picked, completion);
        });
    if (!chosen)
        completion({}, ICSImportError::make(ICSImportError::Cancelled, QStringLiteral("Import Cancelled")));
}
