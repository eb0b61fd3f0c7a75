// The ICS file import: a file's events (series before their exceptions) and to-dos into the
// default store, with the user's choice of calendar for new events.
#include "model/KMCalCalendarItemCommonMethods.h"

#include "icalendar/ICCalendar.h"
#include "model/ICSDroppedSeries.h"
#include "model/ICSFileText.h"
#include "model/ICSImportError.h"
#include "model/IPickCalendarForCalendarItem.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/StoreError.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/SavedRowRuns.h"

#include <QSet>
#include <algorithm>
#include <optional>
#include <utility>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

struct Entry {
    ICEventPtr ics;
    ObjectRef<KMCalEvent> local;
};

// One VEVENT of the file applied: its item in *item (null when skipped) and an error that stops the
// import, or none. An error that does not stop it goes to pendingError. A series whose rule cannot
// be held becomes a single event, noted in dropped for its overrides.
km::Error importEvent(const ICCalendar &file, bool severalEvents, const Entry &entry, ManagedObject *calendar,
                      KMCalCalendarStore *store, ICSDroppedSeries &dropped, km::Error &pendingError, KMCalEvent **item)
{
    *item = nullptr;
    ObjectRef<KMCalEvent> local = entry.local;
    if (dropped.overrides(*entry.ics)) {
        local = dropped.firstOccurrence(*entry.ics, store->managedObjectContext());
        if (!local)
            return {};
    }
    km::Error error;
    KMCalEvent *event = nullptr;
    if (file.method == ICAL_METHOD_REPLY) {
        KMCalEvent::handleReplyInICEvent(entry.ics.get(), &file, local.get(), &error);
        event = local.get();
    } else {
        const KMCalEvent::LocalEvent mode = local                   ? KMCalEvent::LocalEvent::Given
                                            : entry.ics->recurrenceID ? KMCalEvent::LocalEvent::LookUp
                                                                      : KMCalEvent::LocalEvent::MakeNew;
        event = KMCalEvent::eventFromICEvent(entry.ics, &file, mode, local.get(), calendar, store, &error);
    }
    if (error.is(ICSImportError::kDomain, ICSImportError::OlderVersionOrNoMeeting) && severalEvents)
        return {};
    if (error.is(ICSImportError::kDomain, ICSImportError::RuleDropped)) {
        *item = event;
        dropped.add(*entry.ics, event);
        pendingError = ICSImportError::joinedRuleDropped(pendingError, error);
        return {};
    }
    if (error.is(ICSImportError::kDomain, ICSImportError::OccurrenceCancelled)) {
        *item = event;
        if (!severalEvents)
            pendingError = error;
        return {};
    }
    if (error)
        return error;
    *item = event;
    return {};
}

// A to-do's fill error: a rule left out joins readIssue (the task is kept); any other stops.
km::Error toDoRuleDropped(const km::Error &error, km::Error &readIssue)
{
    if (!error.is(ICSImportError::kDomain, ICSImportError::RuleDropped))
        return error;
    readIssue = ICSImportError::joinedRuleDropped(readIssue, error);
    return {};
}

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
            km::Error toDoIssue;
            if (km::Error stop = importToDos(toDoIssue)) {
                completion(discardInserted(), stop);
                return;
            }
            if (!m_calendar->toDos.isEmpty() && !pendingError.is(ICSImportError::kDomain, ICSImportError::RuleDropped))
                pendingError = {};
            if (toDoIssue)
                pendingError = ICSImportError::joinedRuleDropped(pendingError, toDoIssue);
        }
        completion(m_results, pendingError);
    }

private:
    km::Error importEvents(ManagedObject *calendar, km::Error &pendingError)
    {
        for (const Entry &entry : m_entries) {
            KMCalEvent *item = nullptr;
            if (km::Error stop = importEvent(*m_calendar, m_calendar->events.size() > 1, entry, calendar, m_store,
                                             m_dropped, pendingError, &item))
                return stop;
            addResult(item);
        }
        return {};
    }

    // The VTODOs as new tasks; the read issues of rules left out go to readIssue.
    km::Error importToDos(km::Error &readIssue)
    {
        KMCalTask::ICalImportTasksByUID byUID;
        for (const ICToDoPtr &toDo : m_calendar->toDos) {
            km::Error error;
            KMCalTask *task = KMCalTask::taskFromICToDo(toDo, m_calendar.get(), &byUID, &error);
            if (km::Error stop = toDoRuleDropped(error, readIssue))
                return stop;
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
    ICSDroppedSeries m_dropped;
    ObjectList m_results;
    QSet<ManagedObject *> m_insertedBefore;
};

// The rows one saved batch inserted, and how many of them are imported items.
struct SavedBatch {
    SavedRowRuns rows;
    qsizetype items = 0;
};

// A calendar file's text cut at its components without parsing it whole: the calendar's own lines
// with its zones and other components (the head), and the spans of its VEVENTs and VTODOs. Parts
// of it parse as calendars that hold the head and some of those components.
class ICSFileParts {
public:
    enum Kind { Events, ToDos };

    // False when the text is not one VCALENDAR of components (it is then parsed whole).
    bool read(QByteArray utf8)
    {
        m_text = std::move(utf8);
        int depth = 0;
        bool seenCalendar = false;
        qsizetype componentStart = -1;
        int componentKind = -1;
        for (qsizetype at = 0; at < m_text.size();) {
            qsizetype end = m_text.indexOf('\n', at);
            end = end < 0 ? m_text.size() : end + 1;
            const QByteArrayView raw = QByteArrayView(m_text).sliced(at, end - at);
            const QByteArrayView line = raw.trimmed();
            // A folded line goes on the one before it, whatever it reads.
            const bool folded = raw.startsWith(' ') || raw.startsWith('\t');
            const bool begin = !folded && line.size() > 6 && line.first(6).compare("BEGIN:", Qt::CaseInsensitive) == 0;
            const bool finish = !folded && line.size() > 4 && line.first(4).compare("END:", Qt::CaseInsensitive) == 0;
            if (depth == 0) {
                if (line.isEmpty()) {
                    at = end;
                    continue;
                }
                if (seenCalendar || !begin || line.sliced(6).compare("VCALENDAR", Qt::CaseInsensitive) != 0)
                    return false;
                seenCalendar = true;
                m_head = m_text.sliced(at, end - at);
                depth = 1;
            } else if (depth == 1 && finish) {
                if (line.sliced(4).compare("VCALENDAR", Qt::CaseInsensitive) != 0)
                    return false;
                depth = 0;
            } else if (depth == 1 && begin) {
                const QByteArrayView name = line.sliced(6);
                componentKind = name.compare("VEVENT", Qt::CaseInsensitive) == 0  ? Events
                                : name.compare("VTODO", Qt::CaseInsensitive) == 0 ? ToDos
                                                                                  : -1;
                componentStart = at;
                depth = 2;
            } else if (depth == 1) {
                m_head += m_text.sliced(at, end - at);
            } else {
                depth += begin ? 1 : finish ? -1 : 0;
                if (depth == 1) {
                    if (componentKind < 0)
                        m_head += m_text.sliced(componentStart, end - componentStart);
                    else
                        m_spans[componentKind].append({componentStart, end});
                }
            }
            at = end;
        }
        if (!seenCalendar || depth != 0)
            return false;
        if (!m_head.endsWith('\n'))
            m_head += "\r\n";
        return true;
    }

    qsizetype count(Kind kind) const { return m_spans[kind].size(); }

    // The calendar of the head and the components [first, first + n) of the kind; null when
    // libical refuses it.
    ICCalendarPtr calendarOf(Kind kind, qsizetype first, qsizetype n) const
    {
        QByteArray text = m_head;
        const QList<Span> &spans = m_spans[kind];
        for (qsizetype i = first; i < std::min(first + n, spans.size()); ++i) {
            text += QByteArrayView(m_text).sliced(spans[i].first, spans[i].second - spans[i].first);
            if (!text.endsWith('\n'))
                text += "\r\n";
        }
        text += "END:VCALENDAR\r\n";
        return ICCalendar::calendarWithUTF8(text);
    }
    ICCalendarPtr head() const { return calendarOf(Events, 0, 0); }

private:
    using Span = std::pair<qsizetype, qsizetype>;
    QByteArray m_text, m_head;
    QList<Span> m_spans[2];
};

// Where the VEVENTs and VTODOs of a file come from, a part at a time: the parts of its text, or,
// for a text not cut so simply, the one calendar parsed from it whole.
class ICSFileSource {
public:
    // The file's text as UTF-8: a large file is held once, not also as a QString.
    static std::optional<ICSFileSource> ofUtf8(const QByteArray &utf8, qsizetype partSize)
    {
        ICSFileSource source;
        source.m_partSize = std::max<qsizetype>(1, partSize);
        if (source.m_parts.read(utf8))
            source.m_head = source.m_parts.head();
        if (!source.m_head) {
            source.m_whole = ICCalendar::calendarWithString(QString::fromUtf8(utf8));
            source.m_head = source.m_whole;
        }
        if (!source.m_head || (source.count(ICSFileParts::Events) == 0 && source.count(ICSFileParts::ToDos) == 0))
            return std::nullopt;
        return source;
    }

    // The calendar's own properties and zones.
    const ICCalendar &head() const { return *m_head; }
    qsizetype count(ICSFileParts::Kind kind) const
    {
        if (m_whole)
            return kind == ICSFileParts::Events ? m_whole->events.size() : m_whole->toDos.size();
        return m_parts.count(kind);
    }
    qsizetype partCount(ICSFileParts::Kind kind) const
    {
        return m_whole ? 1 : (count(kind) + m_partSize - 1) / m_partSize;
    }
    // Part i of the kind's components (the whole calendar for a text parsed whole); null when
    // libical refuses it.
    ICCalendarPtr part(ICSFileParts::Kind kind, qsizetype i) const
    {
        return m_whole ? m_whole : m_parts.calendarOf(kind, i * m_partSize, m_partSize);
    }
    // A text parsed whole keeps its components; they are let go as they are imported.
    ICCalendar *whole() const { return m_whole.get(); }

private:
    ICSFileParts m_parts;
    ICCalendarPtr m_head, m_whole;
    qsizetype m_partSize = 1;
};

// The import of a large file into a store of its own, saved every batchSize items with the context
// reset in between, so memory stays flat: the file is parsed a part at a time and each part let
// go once imported. New items (events without a stored version, to-dos) go in batches; every
// VEVENT that changes stored data (a newer version of a stored event, an exception, a reply) or
// whose rule cannot be held comes last, in the final save. An import that stops deletes the rows its earlier batches saved; the
// stored items it would have changed are untouched.
class BatchedICSFileImport {
public:
    BatchedICSFileImport(ICSFileSource source, KMCalCalendarStore *mainStore, qsizetype batchSize)
        : m_source(std::move(source)), m_mainStore(mainStore), m_batchSize(std::max<qsizetype>(1, batchSize))
    {
    }

    // Whether a VEVENT has no stored version, so that its new event needs a calendar.
    bool needsCalendar() const
    {
        for (qsizetype p = 0; p < m_source.partCount(ICSFileParts::Events); ++p)
            if (const ICCalendarPtr part = m_source.part(ICSFileParts::Events, p))
                for (const ICEventPtr &ics : part->events)
                    if (!KMCalEvent::findLocalEventForICEvent(ics.get(), m_mainStore))
                        return true;
        return false;
    }

    KMCalCalendarItemCommonMethods::ICSFileImportResult run(ManagedObject *calendar)
    {
        // The calendar must be a stored row for the import's own context: one still unsaved is
        // saved first, with what else the main context holds (as the single-context import's
        // caller saves it all).
        if (calendar && calendar->objectID().isTemporary())
            if (km::Error error = m_mainStore->saveChanges())
                return {0, error};
        auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
        if (!coordinator)
            return {0, km::ostore::makeError(km::ostore::GenericError, QStringLiteral("the store is not open"))};
        m_calendarID = calendar ? calendar->objectID() : km::ostore::ObjectID();
        auto context = std::make_unique<km::ostore::Context>(coordinator);
        // Registered before the store's own observer, as for a background store. The main context
        // announces the new rows and keeps no object of them.
        KMCalCalendarStore *main = m_mainStore;
        // What a save inserted is read from its notification: willSave hooks insert rows too.
        const quint64 token = context->addDidSaveObserver([this, main](const km::ostore::SaveNotification &n) {
            m_lastSave.add(n.inserted);
            main->backgroundManagedObjectContextDidSave(n, false);
        });
        km::ostore::Context *ctx = context.get();
        KMCalCalendarStore store(std::move(context));
        store.setName(QStringLiteral("ICS Import"));
        store.setUseEKController(true);
        m_store = &store;
        KMCalCalendarItemCommonMethods::ICSFileImportResult result = runInStore();
        ctx->removeDidSaveObserver(token);
        store.invalidateStoreReference();
        m_store = nullptr;
        return result;
    }

private:
    struct Changing {
        ICEventPtr ics;
        km::ostore::ObjectID local;
    };

    km::ostore::Context *ctx() const { return m_store->managedObjectContext(); }

    ManagedObject *calendarHere() const
    {
        return m_calendarID.isNull() ? nullptr : ctx()->existingObject(m_calendarID).get();
    }

    // The stored version of the VEVENT as it was before this import began. Looked up in the main
    // context, which holds none of the import's unsaved rows (a fetch would compare each).
    km::ostore::ObjectID storedVersion(const ICEvent *ics) const
    {
        const KMCalEvent *local = KMCalEvent::findLocalEventForICEvent(ics, m_mainStore);
        if (!local || local->isInserted() || m_allSaved.contains(local->objectID()))
            return {};
        return local->objectID();
    }

    static bool ruleCanBeHeld(const ICEvent &ics)
    {
        if (ics.recurrenceRules.isEmpty())
            return true;
        return ics.dateTimeStart ? KMCalRecurrenceRule::canHoldiCalComponent(ics, *ics.dateTimeStart, true)
                                 : KMCalRecurrenceRule::canHoldiCalRule(ics.recurrenceRules.first());
    }

    static km::Error unreadable()
    {
        return ICSImportError::make(ICSImportError::NothingFound, QStringLiteral("Warning"),
                                    QStringLiteral("No ICS Event Found"));
    }

    KMCalCalendarItemCommonMethods::ICSFileImportResult runInStore()
    {
        km::Error pendingError;
        const bool severalEvents = m_source.count(ICSFileParts::Events) > 1;
        const bool reply = m_source.head().method == ICAL_METHOD_REPLY;
        QList<Changing> exceptions;
        ManagedObject *calendar = calendarHere();
        for (qsizetype p = 0; p < m_source.partCount(ICSFileParts::Events); ++p) {
            const ICCalendarPtr part = m_source.part(ICSFileParts::Events, p);
            if (!part)
                return stopWith(unreadable());
            for (const ICEventPtr &ics : part->events) {
                const km::ostore::ObjectID local = storedVersion(ics.get());
                if (ics->recurrenceID) {
                    exceptions.append({ics, local});
                    continue;
                }
                // A series whose rule cannot be held becomes a single event that an override of its
                // first occurrence changes: both go in the last save, as one save stores them (a
                // saved event changed later would count as rescheduled).
                if (!local.isNull() || reply || !ruleCanBeHeld(*ics)) {
                    m_changing.append({ics, local});
                    continue;
                }
                KMCalEvent *item = nullptr;
                if (km::Error stop = importEvent(*part, severalEvents, Entry{ics, {}}, calendar, m_store, m_dropped,
                                                 pendingError, &item))
                    return stopWith(stop);
                addResult(item);
                if (m_pending >= m_batchSize) {
                    if (km::Error failed = saveBatch())
                        return stopWith(failed);
                    calendar = calendarHere();
                }
            }
            if (ICCalendar *whole = m_source.whole())
                whole->events.clear();
        }
        m_changing.append(exceptions);
        exceptions.clear();
        // Said after the events', as one save says them.
        km::Error toDoIssue;
        if (m_source.head().method != ICAL_METHOD_CANCEL && m_source.count(ICSFileParts::ToDos) > 0) {
            if (km::Error stop = importToDos(toDoIssue))
                return stopWith(stop);
            if (!pendingError.is(ICSImportError::kDomain, ICSImportError::RuleDropped))
                pendingError = {};
        }
        calendar = calendarHere();
        for (Changing &change : m_changing) {
            const Entry entry{change.ics, change.local.isNull() ? ObjectRef<KMCalEvent>()
                                                                : ctx()->existingObject(change.local).as<KMCalEvent>()};
            KMCalEvent *item = nullptr;
            if (km::Error stop =
                    importEvent(m_source.head(), severalEvents, entry, calendar, m_store, m_dropped, pendingError, &item))
                return stopWith(stop);
            addResult(item);
        }
        if (km::Error failed = saveBatch())
            return stopWith(failed);
        if (toDoIssue)
            pendingError = ICSImportError::joinedRuleDropped(pendingError, toDoIssue);
        KM_LOG_INFO(QStringLiteral("ICS import: %1 items imported in %2 saves.").arg(m_imported).arg(m_saves));
        return {m_imported, pendingError};
    }

    km::Error importToDos(km::Error &readIssue)
    {
        KMCalTask::ICalImportTasksByUID byUID;
        for (qsizetype p = 0; p < m_source.partCount(ICSFileParts::ToDos); ++p) {
            const ICCalendarPtr part = m_source.part(ICSFileParts::ToDos, p);
            if (!part)
                return unreadable();
            for (const ICToDoPtr &toDo : part->toDos) {
                km::Error error;
                KMCalTask *task = KMCalTask::taskFromICToDo(toDo, part.get(), &byUID, &error, m_store);
                if (km::Error stop = toDoRuleDropped(error, readIssue))
                    return stop;
                addResult(task);
                if (m_pending >= m_batchSize)
                    if (km::Error failed = saveBatch(&byUID))
                        return failed;
            }
        }
        return {};
    }

    void addResult(ManagedObject *item)
    {
        // An item an earlier batch saved (a single event an override changes) is counted there.
        if (!item || m_batchItems.contains(item) || m_allSaved.contains(item->objectID()))
            return;
        m_batchItems.insert(item);
        ++m_pending;
    }

    // Saves the batch and resets the context; the parents a later subtask may name are kept as
    // faults of the fresh context.
    km::Error saveBatch(KMCalTask::ICalImportTasksByUID *parents = nullptr)
    {
        m_lastSave = {};
        if (km::Error failed = m_store->saveChanges())
            return failed;
        ++m_saves;
        SavedBatch batch;
        batch.items = m_pending;
        batch.rows = std::exchange(m_lastSave, {});
        m_allSaved.add(batch.rows);
        m_saved.append(batch);
        m_imported += m_pending;
        m_pending = 0;
        m_batchItems.clear();
        QHash<QString, km::ostore::ObjectID> parentIDs;
        if (parents)
            for (auto it = parents->cbegin(); it != parents->cend(); ++it)
                parentIDs.insert(it.key(), it.value()->objectID());
        if (parents)
            parents->clear();
        ctx()->reset();
        for (auto it = parentIDs.cbegin(); it != parentIDs.cend(); ++it)
            if (ObjectRef<KMCalTask> task = ctx()->fault(it.value()).as<KMCalTask>())
                parents->insert(it.key(), task);
        return {};
    }

    // Drops the unsaved rest, then deletes what the saved batches stored, newest first; what a
    // failed delete leaves stays reported.
    KMCalCalendarItemCommonMethods::ICSFileImportResult stopWith(const km::Error &stop)
    {
        ctx()->rollback();
        ctx()->reset();
        qsizetype kept = m_imported;
        while (!m_saved.isEmpty()) {
            if (km::Error failed = m_saved.last().rows.deleteRows(m_store, m_batchSize)) {
                KM_LOG_ERROR(QStringLiteral("ICS import: the %1 items saved before the import stopped could not all "
                                            "be removed: %2")
                                 .arg(kept)
                                 .arg(failed.toString()));
                break;
            }
            kept -= m_saved.takeLast().items;
        }
        KM_LOG_INFO(QStringLiteral("ICS import stopped: %1; %2 items kept.").arg(stop.toString()).arg(kept));
        return {kept, stop};
    }

    ICSFileSource m_source;
    KMCalCalendarStore *m_mainStore;
    KMCalCalendarStore *m_store = nullptr;
    qsizetype m_batchSize;
    QList<Changing> m_changing;
    ICSDroppedSeries m_dropped;
    km::ostore::ObjectID m_calendarID;
    qsizetype m_pending = 0, m_imported = 0, m_saves = 0;
    QSet<ManagedObject *> m_batchItems;
    QList<SavedBatch> m_saved;
    SavedRowRuns m_lastSave;   // the rows the running save inserted
    SavedRowRuns m_allSaved;   // every row the saves inserted, for the lookups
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

KMCalCalendarItemCommonMethods::ICSFileImportResult
KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(const QString &path, qsizetype batchSize)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return {};
    std::optional<ICSFileSource> source = ICSFileSource::ofUtf8(ICSFileText::utf8OfFile(path), batchSize);
    if (!source)
        return {};
    BatchedICSFileImport import(std::move(*source), store, batchSize);
    if (!import.needsCalendar())
        return import.run(KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store));
    std::optional<ICSFileImportResult> result;
    if (auto *chooser = km::model::IPickCalendarForCalendarItem::registered())
        chooser->runModal(false, [&](ManagedObject *picked) {
            if (picked)
                result = import.run(picked);
        });
    if (!result)
        return {0, ICSImportError::make(ICSImportError::Cancelled, QStringLiteral("Import Cancelled"))};
    return *result;
}
