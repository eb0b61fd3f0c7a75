// The writing half of EKEventStore: saves and removals with spans, the pending overlay, commits
// and calendar folders.
#include "platform/syscalendar/EKEventStore.h"

#include "platform/syscalendar/EKEventStore_p.h"
#include "platform/syscalendar/ItemReader.h"
#include "platform/syscalendar/ItemWriter.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/syscalendar/SysCalError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace km::syscal {
namespace {

// UIDs, new item file names and new calendar folder names all come from here, in upper case and
// without braces.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The error pointer may be null, in which case the reason is dropped. It always returns false, so
// a caller can report and leave in one statement.
bool fail(km::Error *error, km::Error e)
{
    if (error)
        *error = std::move(e);
    return false;
}

// The fields events and reminders share.
template <typename Fields>
Fields itemFields(const EKCalendarItem &i)
{
    Fields f;
    f.title = i.title();
    f.notes = i.notes();
    f.location = i.location();
    f.url = i.URL().isEmpty() ? QString() : i.URL().toString();
    f.rules = i.recurrenceRules();
    f.alarms = i.alarms();
    return f;
}

// Flattens an event into plain values. The same conversion runs on the event being saved and on
// the copy rebuilt from its file, so that the writer compares like with like and changes only real
// differences.
EventFields fieldsOf(const EKEvent &e)
{
    EventFields f = itemFields<EventFields>(e);
    f.start = e.startDate().seconds();
    f.end = e.endDate().seconds();
    f.allDay = e.isAllDay();
    f.zone = e.timeZone();
    f.status = e.status();
    f.availability = e.availability();
    return f;
}

ReminderFields fieldsOf(const EKReminder &r)
{
    ReminderFields f = itemFields<ReminderFields>(r);
    f.start = r.startDateComponents();
    f.due = r.dueDateComponents();
    f.completed = r.isCompleted();
    // A reminder without a completion date leaves the field at its default, whatever isCompleted()
    // says.
    if (r.completionDate())
        f.completionDate = r.completionDate()->seconds();
    f.priority = r.priority();
    return f;
}

// RDATEs alone make a series too. A file without a master is never one, even when it holds
// overrides, so callers may use the master once this returned true.
bool isSeries(const ParsedFile &f) { return f.master && (!f.master->rules.empty() || !f.master->rdates().empty()); }

// When either side is a date without a time, only the day counts: dividing the key by 1000000
// drops its last six digits, the time. A date-only 5 March thus matches 5 March 09:00, while two
// timed values must agree fully.
bool sameWall(const icaltimetype &a, const icaltimetype &b)
{
    return (a.is_date || b.is_date) ? wallKey(a) / 1000000 == wallKey(b) / 1000000 : wallKey(a) == wallKey(b);
}

// With a COUNT that went with the series, the new part keeps only the instances left.
void reduceCounts(QList<EKRecurrenceRule> &rules, const ParsedComponent &master, const icaltimetype &occurrenceWall)
{
    // The edited rules are paired with the file's rules by position; rules beyond the shorter list
    // are left alone.
    for (int i = 0; i < rules.size() && i < int(master.rules.size()); ++i) {
        const auto &end = rules[i].recurrenceEnd();
        // Only a count that still equals the one in the file is reduced. A different count was set
        // on the event being saved and is taken as it stands; rules ending by date or never need
        // no change.
        if (!end || end->endDate || end->occurrenceCount <= 0 || master.rules[size_t(i)].count() != end->occurrenceCount)
            continue;
        int before = 0;
        // Up to the occurrence only: libical's search past the last instance costs a step each.
        for (const icaltimetype &t : ruleInstances(master.rules[size_t(i)], master.start.t, occurrenceWall, end->occurrenceCount))
            before += wallKey(t) < wallKey(occurrenceWall);
        // With a count of 10 and a split at the fourth instance, three instances lie before it and
        // the new part gets 7. The floor of 1 keeps the split occurrence itself.
        rules[i].setRecurrenceEnd(EKRecurrenceEnd::recurrenceEndWithOccurrenceCount(std::max(1, end->occurrenceCount - before)));
    }
}

} // namespace

// Matches the source object itself, not its title or path. A source whose folder has no tree yet
// counts as not found, so callers may use the tree of any entry they get.
const SourceEntry *StoreCore::entryOf(const EKSourcePtr &source) const
{
    for (const SourceEntry &s : sources)
        if (s.source == source)
            return s.tree ? &s : nullptr;
    return nullptr;
}

// Items remember their source by the tree's root path, so this is the way from an item's origin
// back to its entry. It gives null when this store has no tree with that root.
const SourceEntry *StoreCore::entryOfRoot(const QString &root) const
{
    for (const SourceEntry &s : sources)
        if (s.tree && s.tree->root() == root)
            return &s;
    return nullptr;
}

// Ties an item to the file it was just staged into. The stamp stays empty because nothing is on
// disk yet; currentFile() later takes the right one from the pending write or, after a commit,
// from the committed map, which is keyed by this same parsed object.
void StoreCore::adopt(EKCalendarItem &item, const std::shared_ptr<const ParsedFile> &parsed, const SourceEntry &s,
                      const QString &folderName, const QString &fileName) const
{
    item.m_store = self;
    item.m_origin = ItemOrigin{parsed, s.tree->root(), folderName, fileName, FileStamp{}};
    // Cuts the four characters of ".ics", so "ABC.ics" gives the identifier "ABC".
    item.m_itemIdentifier = fileName.left(fileName.size() - 4);
    if (parsed)
        item.m_externalIdentifier = parsed->uid;
}

// Gives the text, parsed form and expected stamp that the next edit must build on. A pending write
// wins over the disk, so a second uncommitted save continues from the first. A null parsed file
// means the item was removed, and the event methods report that as not found.
FileState StoreCore::currentFile(const SourceEntry &s, const ItemOrigin &origin) const
{
    FileStamp expected;
    {
        // The lock covers just the two lookups; the file is read after it is released.
        std::lock_guard lock(mutex);
        for (const PendingWrite &p : pending)
            if (p.tree == s.tree && p.folderName == origin.folderName && p.fileName == origin.fileName)
                return {p.text, p.parsed, p.expected};
        // An item held since before a commit carries an outdated or empty stamp. The map has the
        // stamp that the commit got for this parsed object; without it the next save would look
        // like a conflict with the store's own write.
        const auto it = committed.find(origin.file);
        expected = it != committed.end() ? it->second : origin.stamp;
    }
    // The text is read again: a file changed since its reading no longer has the expected stamp,
    // so the write that follows fails as a conflict either way.
    QByteArray text;
    if (origin.file)
        s.tree->readItemText(origin.folderName, origin.fileName, &text);
    return {text, origin.file, expected};
}

// Queues one file version in the overlay; nothing reaches the disk before commit(). Empty text
// stands for removing the file. On an error the overlay is unchanged.
km::Error StoreCore::stage(const SourceEntry &s, const QString &folderName, const QString &fileName, const QByteArray &text,
                           const FileStamp &expected, std::shared_ptr<const ParsedFile> *parsed,
                           const QString &afterWriteOf)
{
    PendingWrite w;
    w.tree = s.tree;
    w.folderName = folderName;
    w.folderPath = s.tree->root() + QLatin1Char('/') + folderName;
    w.fileName = fileName;
    w.text = text;
    w.expected = expected;
    w.afterWriteOf = afterWriteOf;
    if (!text.isEmpty()) {
        // The new text is parsed before it is queued, so text that cannot be read back never gets
        // written, and the parsed form is ready for the overlay. Removals skip this, so staging
        // one cannot fail.
        ReadResult r = readItem(text, fileName);
        if (!r.file)
            return makeError(InvalidItem, QStringLiteral("The item would not read back: %1").arg(r.error));
        w.parsed = r.file;
    }
    if (parsed)
        *parsed = w.parsed;
    std::lock_guard lock(mutex);
    // Each file has at most one pending write. A later save replaces the text but keeps the first
    // one's expected stamp, since the disk still holds the version from before both. It also keeps
    // its place in the queue, which matters to the ordering in commit().
    for (PendingWrite &p : pending) {
        if (p.tree == w.tree && p.folderName == folderName && p.fileName == fileName) {
            w.expected = p.expected;
            p = std::move(w);
            return {};
        }
    }
    pending.push_back(std::move(w));
    return {};
}

namespace {

// The checks every item write makes of the target calendar.
km::Error writableCalendar(const StoreCore &d, const EKCalendarPtr &cal, int entityType, const SourceEntry **entry)
{
    // The entry is handed out only when every check passes. A calendar that is still new is
    // refused because it has no folder to hold a file yet.
    if (!cal || cal->entityType() != entityType)
        return makeError(NoCalendar, QStringLiteral("The item has no calendar of its kind"));
    const SourceEntry *s = d.entryOf(cal->source());
    if (!s || cal->isNew())
        return makeError(NoCalendar, QStringLiteral("The calendar \"%1\" is not a saved calendar of this store").arg(cal->title()));
    if (!cal->allowsContentModifications())
        return makeError(CalendarReadOnly, QStringLiteral("The calendar \"%1\" is read-only").arg(cal->title()));
    *entry = s;
    return {};
}

} // namespace

// Runs in fixed steps: check the calendar, fetch the current file state, edit it in an ItemWriter,
// stage the result, then adopt the event to its new file. What gets edited depends on the file and
// span: the master, one override, or a split into two files.
bool EKEventStore::saveEventSpanCommit(const EKEventPtr &event, int span, bool commitNow, km::Error *error)
{
    if (!event)
        return fail(error, makeError(InvalidItem, QStringLiteral("No event")));
    const EKCalendarPtr cal = event->calendar();
    const SourceEntry *target = nullptr;
    if (km::Error e = writableCalendar(*d, cal, EKEntityTypeEvent, &target))
        return fail(error, e);
    // Equal start and end pass, so an event of zero length can be saved.
    if (event->endDate() < event->startDate())
        return fail(error, makeError(InvalidItem, QStringLiteral("The event ends before it starts")));
    const EventFields f = fieldsOf(*event);
    const ItemOrigin origin = event->origin();
    const SourceEntry *from = event->isNew() ? nullptr : d->entryOfRoot(origin.sourceRoot);
    if (!event->isNew() && !from)
        return fail(error, makeError(NotFound, QStringLiteral("The event's source is gone")));
    // A different source or a different folder within the same source both count as a move. The
    // item then gets a new file in the target, and the old file is staged for removal.
    const bool moved = !event->isNew() && (from != target || origin.folderName != cal->folderName());
    if (!event->isNew() && origin.file && !origin.file->rewritable)
        return fail(error, makeError(CannotRewrite, QStringLiteral("%1 holds what this program cannot write back").arg(origin.fileName)));

    // A new event starts from an empty state, and so from an empty writer.
    const FileState current = event->isNew() ? FileState{} : d->currentFile(*from, origin);
    // A held copy of an event whose file a save of this store moved or removed.
    if (!event->isNew() && !current.parsed)
        return fail(error, makeError(NotFound, QStringLiteral("The event's file %1 is gone").arg(origin.fileName)));
    ItemWriter w(current.text);
    if (!w.isValid())
        return fail(error, makeError(InvalidItem, QStringLiteral("%1 cannot be read").arg(origin.fileName)));
    // The component's fields as the file holds them: only what differs is written.
    std::optional<EventFields> read;
    // Rebuilds the event from its own component to serve as the baseline. A detached event is
    // matched to its override by the original occurrence date, not by its current start, which may
    // have been moved. If no component matches, the baseline stays empty and the writer is given
    // null.
    if (!event->isNew() && current.parsed) {
        const QTimeZone zone = defaultTimeZone();
        const ParsedComponent *component = nullptr;
        if (event->isDetached()) {
            for (const ParsedComponent &o : current.parsed->overrides)
                if (event->occurrenceDate() && occurrenceOf(o, zone).occurrenceDate == event->occurrenceDate()->seconds())
                    component = &o;
        } else if (current.parsed->master) {
            component = &*current.parsed->master;
        }
        if (component)
            if (const EKEventPtr asRead = d->eventFrom(cal, EffectiveItem{origin.fileName, current.expected, current.parsed},
                                                       occurrenceOf(*component, zone)))
                read = fieldsOf(*asRead);
    }
    // An existing item keeps its UID even when it moves to another calendar; only its file name
    // changes then.
    QString uid = event->isNew() ? newUuid() : current.parsed->uid;
    QByteArray splitText;
    QString splitUid;
    bool becomesDetached = event->isDetached();
    // Without a series the span has no effect. A detached event edits its override if the file has
    // one; otherwise the master is edited. The boolean given to applyEvent is true for a master
    // and false for an override, here and in the branches below.
    if (event->isNew() || !isSeries(*current.parsed)) {
        icalcomponent *c = event->isDetached() ? w.override(event->m_occurrenceWall, false) : nullptr;
        w.applyEvent(c ? c : w.master(ICAL_VEVENT_COMPONENT, uid), f, c == nullptr, read ? &*read : nullptr);
    } else if (span == EKSpanThisEvent) {
        // For an occurrence that was not detached before, the baseline describes the master and
        // not this override, so it is not passed on.
        w.applyEvent(w.override(event->m_occurrenceWall, true), f, false, event->isDetached() && read ? &*read : nullptr);
        becomesDetached = true;
    } else if (sameWall(event->m_occurrenceWall, current.parsed->master->start.t)) {
        // Future events from the first occurrence on are the whole series, so the master is edited
        // in place and no second file is made. A detached event's baseline came from its override
        // and would be wrong for the master.
        w.applyEvent(w.master(ICAL_VEVENT_COMPONENT, uid), f, true, !event->isDetached() && read ? &*read : nullptr);
    } else {
        // Split: the old series ends before the occurrence, a new file carries it from there.
        const icaltimetype at = event->m_occurrenceWall;
        const double atSeconds = event->occurrenceDate() ? event->occurrenceDate()->seconds() : f.start;
        icalcomponent *oldMaster = w.master(ICAL_VEVENT_COMPONENT, uid);
        // Cloned before the old rules are cut short, so that the new part starts with the
        // properties of the unshortened master.
        icalcomponent *copy = icalcomponent_new_clone(oldMaster);
        const QList<icaltimetype> laterExdates = w.exdatesFrom(at);
        const QList<icalcomponent *> laterOverrides = w.takeOverridesFrom(at);
        w.endRulesBefore(at, atSeconds);
        ItemWriter n{QByteArray()};
        // The first property is fetched afresh on each turn, because the one just handled has been
        // freed. The rules come back from the event's fields, and the exclusions from the split
        // onward are added again below.
        for (icalproperty_kind k : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY})
            for (icalproperty *p = icalcomponent_get_first_property(copy, k); p; p = icalcomponent_get_first_property(copy, k)) {
                icalcomponent_remove_property(copy, p);
                icalproperty_free(p);
            }
        n.addComponent(copy);
        splitUid = newUuid();
        EventFields nf = f;
        // Counts are measured against the master as parsed from the file, which still has its full
        // count although the writer's copy was already shortened.
        reduceCounts(nf.rules, *current.parsed->master, at);
        n.applyEvent(copy, nf, true);
        // Occurrences removed or edited on their own after the split must stay so in the new
        // series, so their exclusions and overrides move along.
        for (const icaltimetype &x : laterExdates)
            n.addExdateTo(copy, x, current.parsed->master->start.zone);
        for (icalcomponent *o : laterOverrides)
            n.addComponent(o);
        // Comes after the overrides were added, because they still carry the old series' UID and
        // one file holds a single UID.
        n.setUid(splitUid);
        splitText = n.text();
        becomesDetached = false;
    }
    const QByteArray text = w.text();
    // Asked only after text() has been produced, as in the other methods here, and before anything
    // is staged.
    if (w.refused())
        return fail(error, makeError(CannotRewrite, QStringLiteral("%1 could not be read cleanly; it is not rewritten").arg(origin.fileName)));

    const QString fileName = (event->isNew() || moved) ? newUuid() + QStringLiteral(".ics") : origin.fileName;
    std::shared_ptr<const ParsedFile> parsed;
    // A new or moved item is staged with an empty stamp, as it has no earlier version on disk. A
    // file rewritten in place expects the version that was read.
    if (km::Error e = d->stage(*target, cal->folderName(), fileName, text, event->isNew() || moved ? FileStamp{} : current.expected, &parsed))
        return fail(error, e);
    // The last argument names the new file by its full path. It must be built exactly as commit()
    // builds its keys for failed writes, or the old file would be removed even though the new one
    // was not written.
    if (moved)
        d->stage(*from, origin.folderName, origin.fileName, QByteArray(), current.expected, nullptr,
                 target->tree->root() + QLatin1Char('/') + cal->folderName() + QLatin1Char('/') + fileName);
    if (!splitText.isEmpty()) {
        const QString splitName = newUuid() + QStringLiteral(".ics");
        std::shared_ptr<const ParsedFile> splitParsed;
        if (km::Error e = d->stage(*target, cal->folderName(), splitName, splitText, FileStamp{}, &splitParsed))
            return fail(error, e);
        d->adopt(*event, splitParsed, *target, cal->folderName(), splitName);
        // The event now stands for the first occurrence of the new series. Saving it again for
        // future events therefore edits that series in place and does not split it once more.
        event->m_occurrenceWall = splitParsed->master ? icaltimetype(splitParsed->master->start.t) : event->m_occurrenceWall;
    } else {
        d->adopt(*event, parsed, *target, cal->folderName(), fileName);
    }
    event->m_detached = becomesDetached;
    // Commits the whole overlay, including earlier saves that were left waiting, not just this
    // event.
    return commitNow ? commit(error) : true;
}

// Leaves the text empty to delete the file, or rewrites the series without the removed part. For a
// weekly series from 5 March, removing future events at 5 March deletes the file, while at 19
// March the rules end before that day.
bool EKEventStore::removeEventSpanCommit(const EKEventPtr &event, int span, bool commitNow, km::Error *error)
{
    if (!event || event->isNew())
        return fail(error, makeError(NotFound, QStringLiteral("The event was never saved")));
    const EKCalendarPtr cal = event->calendar();
    const SourceEntry *checked = nullptr;
    if (km::Error e = writableCalendar(*d, cal, EKEntityTypeEvent, &checked))
        return fail(error, e);
    const ItemOrigin origin = event->origin();
    const SourceEntry *s = d->entryOfRoot(origin.sourceRoot);
    if (!s)
        return fail(error, makeError(NotFound, QStringLiteral("The event's source is gone")));
    const FileState current = d->currentFile(*s, origin);
    if (!current.parsed)
        return fail(error, makeError(NotFound, QStringLiteral("The event's file is gone")));
    const ParsedFile &pf = *current.parsed;
    const icaltimetype at = event->m_occurrenceWall;
    const bool whole = !isSeries(pf) || !pf.master
        || (span == EKSpanFutureEvents && sameWall(at, pf.master->start.t));
    QByteArray text;
    if (!whole) {
        // Only a rewrite needs a file that can be written back; deleting a whole file does not.
        if (!pf.rewritable)
            return fail(error, makeError(CannotRewrite, QStringLiteral("%1 holds what this program cannot write back").arg(origin.fileName)));
        ItemWriter w(current.text);
        if (span == EKSpanThisEvent) {
            // The override goes as well as the date being excluded, since an occurrence edited
            // earlier has a component of its own in the file.
            w.removeOverride(at);
            w.addExdate(at);
        } else {
            // Components taken out of the writer belong to the caller. A split hands them to the
            // new file; here they have nowhere to go and are freed.
            for (icalcomponent *o : w.takeOverridesFrom(at))
                icalcomponent_free(o);
            w.endRulesBefore(at, event->occurrenceDate() ? event->occurrenceDate()->seconds() : event->startDate().seconds());
        }
        text = w.text();
        if (w.refused())
            return fail(error, makeError(CannotRewrite, QStringLiteral("%1 could not be read cleanly; it is not rewritten").arg(origin.fileName)));
    }
    std::shared_ptr<const ParsedFile> parsed;
    if (km::Error e = d->stage(*s, origin.folderName, origin.fileName, text, current.expected, &parsed))
        return fail(error, e);
    // After a whole removal this is null, and a later save or removal of the held event then
    // reports that its file is gone. After a partial one it is the shortened series, under which
    // commit() records the new stamp.
    event->m_origin.file = parsed ? parsed : nullptr;
    return commitNow ? commit(error) : true;
}

// Follows the event save without spans: the file's master to-do is always the component edited.
bool EKEventStore::saveReminderCommit(const EKReminderPtr &reminder, bool commitNow, km::Error *error)
{
    if (!reminder)
        return fail(error, makeError(InvalidItem, QStringLiteral("No reminder")));
    const EKCalendarPtr cal = reminder->calendar();
    const SourceEntry *target = nullptr;
    if (km::Error e = writableCalendar(*d, cal, EKEntityTypeReminder, &target))
        return fail(error, e);
    const ItemOrigin origin = reminder->origin();
    if (!reminder->isNew() && !origin.file->rewritable)
        return fail(error, makeError(CannotRewrite, QStringLiteral("%1 holds what this program cannot write back").arg(origin.fileName)));
    const SourceEntry *from = reminder->isNew() ? nullptr : d->entryOfRoot(origin.sourceRoot);
    const bool moved = !reminder->isNew() && (from != target || origin.folderName != cal->folderName());
    // If the source it came from is no longer in the store, the reminder starts from an empty
    // state. It then counts as moved and is written as a new file with a fresh UID.
    const FileState current = (reminder->isNew() || !from) ? FileState{} : d->currentFile(*from, origin);
    ItemWriter w(current.text);
    if (!w.isValid())
        return fail(error, makeError(InvalidItem, QStringLiteral("%1 cannot be read").arg(origin.fileName)));
    const QString uid = current.parsed ? current.parsed->uid : newUuid();
    // The to-do's fields as the file holds them: only what differs is written.
    std::optional<ReminderFields> read;
    if (!reminder->isNew() && current.parsed)
        if (const EKReminderPtr asRead = d->reminderFrom(cal, EffectiveItem{origin.fileName, current.expected, current.parsed}))
            read = fieldsOf(*asRead);
    w.applyReminder(w.master(ICAL_VTODO_COMPONENT, uid), fieldsOf(*reminder), read ? &*read : nullptr);
    const QString fileName = (reminder->isNew() || moved) ? newUuid() + QStringLiteral(".ics") : origin.fileName;
    const QByteArray text = w.text();
    if (w.refused())
        return fail(error, makeError(CannotRewrite, QStringLiteral("%1 could not be read cleanly; it is not rewritten").arg(origin.fileName)));
    std::shared_ptr<const ParsedFile> parsed;
    if (km::Error e = d->stage(*target, cal->folderName(), fileName, text, reminder->isNew() || moved ? FileStamp{} : current.expected, &parsed))
        return fail(error, e);
    // Without a source to go back to there is no old file to remove.
    if (moved && from)
        d->stage(*from, origin.folderName, origin.fileName, QByteArray(), current.expected, nullptr,
                 target->tree->root() + QLatin1Char('/') + cal->folderName() + QLatin1Char('/') + fileName);
    d->adopt(*reminder, parsed, *target, cal->folderName(), fileName);
    return commitNow ? commit(error) : true;
}

// A reminder has no spans, so removal always stages the deletion of its whole file.
bool EKEventStore::removeReminderCommit(const EKReminderPtr &reminder, bool commitNow, km::Error *error)
{
    if (!reminder || reminder->isNew())
        return fail(error, makeError(NotFound, QStringLiteral("The reminder was never saved")));
    const SourceEntry *checked = nullptr;
    if (km::Error e = writableCalendar(*d, reminder->calendar(), EKEntityTypeReminder, &checked))
        return fail(error, e);
    const SourceEntry *s = d->entryOfRoot(reminder->origin().sourceRoot);
    if (!s)
        return fail(error, makeError(NotFound, QStringLiteral("The reminder's source is gone")));
    const FileState current = d->currentFile(*s, reminder->origin());
    if (km::Error e = d->stage(*s, reminder->origin().folderName, reminder->origin().fileName, QByteArray(), current.expected, nullptr))
        return fail(error, e);
    reminder->m_origin.file = nullptr;
    return commitNow ? commit(error) : true;
}

// Writes the overlay file by file and goes on after a failure. The result is false if any write
// failed, with the first error; later errors appear only as warnings.
bool EKEventStore::commit(km::Error *error)
{
    std::vector<PendingWrite> writes;
    {
        std::lock_guard lock(d->mutex);
        // Taking the whole list at once keeps the store's mutex free during disk work. Saves made
        // meanwhile wait for the next commit, and a write that fails is not queued again.
        writes.swap(d->pending);
    }
    km::Error first;
    std::set<VdirTree *> touched;
    // A moved item's old file goes only once its new one is written.
    std::set<QString> failedWrites;
    const auto waitsForWrite = [](const PendingWrite &w) { return !w.afterWriteOf.isEmpty(); };
    // Removals that wait for a new file go last; the order is otherwise kept. This matters when
    // the old file already had a pending save: its removal took over that earlier place in the
    // queue, ahead of the new file.
    std::stable_partition(writes.begin(), writes.end(), [&](const PendingWrite &w) { return !waitsForWrite(w); });
    for (const PendingWrite &w : writes) {
        if (waitsForWrite(w) && failedWrites.count(w.afterWriteOf)) {
            warn(QStringLiteral("Commit: %1 is kept, its move failed").arg(w.fileName));
            continue;
        }
        km::Error e;
        // Held over both the file change and its recording in the tree. The store's mutex is taken
        // inside this lock, so code holding that mutex must not ask for the tree's lock.
        const auto writeLock = w.tree->lockForWrite();
        if (w.text.isEmpty()) {
            e = removeFileChecked(w.folderPath, w.fileName, w.expected);
            if (!e)
                w.tree->recordWriteLocked(w.folderName, w.fileName, FileStamp{}, nullptr);
        } else {
            FileStamp written;
            e = replaceFileAtomically(w.folderPath, w.fileName, w.text, w.expected, &written);
            if (!e) {
                {
                    std::lock_guard lock(d->mutex);
                    // Items adopted when this was staged still have an empty stamp. This entry
                    // lets their next save expect the file just written.
                    d->committed[w.parsed] = written;
                }
                w.tree->recordWriteLocked(w.folderName, w.fileName, written, w.parsed);
            }
        }
        if (e) {
            warn(QStringLiteral("Commit: %1").arg(e.localizedDescription()));
            // Only failed writes are noted, since removals wait for writes and never for other
            // removals.
            if (!w.text.isEmpty())
                failedWrites.insert(w.folderPath + QLatin1Char('/') + w.fileName);
            if (!first)
                first = e;
        } else {
            touched.insert(w.tree.get());
        }
    }
    // Runs after all writes and with no lock held, once per tree however many of its files
    // changed. Trees with at least one success are notified even when the commit as a whole fails.
    for (VdirTree *t : touched)
        t->notifySubscribers();
    if (first)
        return fail(error, first);
    return true;
}

namespace {

// "#RRGGBB", or "#RRGGBBAA" when the colour is not opaque.
QByteArray colorText(const QColor &c)
{
    // An invalid colour gives empty text, which the calendar save takes as nothing to write.
    if (!c.isValid())
        return {};
    QString text = c.name(QColor::HexRgb).toUpper();
    // Alpha is padded to two hex digits: opaque red gives "#FF0000", and red with alpha 128 gives
    // "#FF000080".
    if (c.alpha() != 255)
        text += QStringLiteral("%1").arg(c.alpha(), 2, 16, QLatin1Char('0')).toUpper();
    return text.toLatin1();
}

// The folder's metadata as the tree last read it (null when the folder is not in it).
const FolderState *folderIn(const TreeSnapshot &snap, const QString &folderName)
{
    // The result points into the snapshot, so the caller must hold the snapshot for as long as it
    // uses it.
    const auto it = snap.folders.find(folderName);
    return it == snap.folders.end() ? nullptr : &it->second;
}

// A collection folder of the source: a plain directory directly in its root.
km::Error checkedFolder(const SourceEntry &s, const QString &folderName, QString *path)
{
    // An empty name would mean the source's root itself, and a slash or a leading dot (as in "..")
    // could lead elsewhere or to a hidden folder.
    if (folderName.isEmpty() || folderName.contains(QLatin1Char('/')) || folderName.startsWith(QLatin1Char('.')))
        return makeError(InvalidPath, QStringLiteral("Not a calendar folder: %1").arg(folderName));
    *path = s.tree->root() + QLatin1Char('/') + folderName;
    struct stat st;
    // lstat does not follow links, so a symbolic link to a folder is seen as a link and refused
    // below.
    if (::lstat(QFile::encodeName(*path).constData(), &st) != 0)
        return makeError(NotFound, QStringLiteral("The calendar folder %1 is gone").arg(*path), *path);
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
        return makeError(InvalidPath, QStringLiteral("%1 is not a folder of the source").arg(*path), *path);
    // canonicalPath() is the resolved parent directory, which must be the tree's root itself; a
    // deeper folder does not pass.
    if (QFileInfo(*path).canonicalPath() != s.tree->root())
        return makeError(InvalidPath, QStringLiteral("%1 lies outside the source folder").arg(*path), *path);
    return {};
}

} // namespace

// Works on the disk at once, outside the overlay. The folder must exist before its metadata is
// written, and the calendar is marked saved only after both files succeeded.
bool EKEventStore::saveCalendarCommit(const EKCalendarPtr &calendar, bool, km::Error *error)
{
    if (!calendar)
        return fail(error, makeError(NoCalendar, QStringLiteral("No calendar")));
    const SourceEntry *s = d->entryOf(calendar->source());
    if (!s && calendar->isNew() && calendar->source() && calendar->source()->sourceType() == EKSourceTypeLocal) {
        // A local folder that does not exist yet is made for its first calendar.
        for (SourceEntry &e : d->sources) {
            // entryOf() hides entries without a tree, so they are searched for here. The path can
            // be resolved only once mkpath has made the folder, and checkedFolder() later compares
            // against that resolved root.
            if (e.source != calendar->source() || e.tree || !QDir().mkpath(e.source->rootPath()))
                continue;
            d->attachTree(e, QFileInfo(e.source->rootPath()).canonicalFilePath());
            s = &e;
        }
    }
    if (!s)
        return fail(error, makeError(NoCalendar, QStringLiteral("The calendar has no folder source in this store")));
    if (s->readOnly || s->source->sourceType() == EKSourceTypeSubscribed || s->source->sourceType() == EKSourceTypeBirthdays)
        return fail(error, makeError(CalendarReadOnly, QStringLiteral("The source \"%1\" is read-only").arg(s->source->title())));
    QString path;
    QString folderName = calendar->folderName();
    if (calendar->isNew()) {
        folderName = newUuid();
        path = s->tree->root() + QLatin1Char('/') + folderName;
        if (!QDir().mkdir(path))
            return fail(error, makeError(IOFailure, QStringLiteral("Cannot create %1").arg(path), path));
    } else if (km::Error e = checkedFolder(*s, folderName, &path)) {
        return fail(error, e);
    }
    // Only what differs from the folder's files is written: a folder without a colour keeps none.
    const auto snap = s->tree->snapshot();
    // Null for a new calendar, so its title is always written, and its colour if it has one.
    const FolderState *read = calendar->isNew() ? nullptr : folderIn(*snap, folderName);
    if (!read || read->displayName != calendar->title())
        if (km::Error e = replaceMetadataFile(path, QStringLiteral("displayname"), calendar->title().toUtf8()))
            return fail(error, e);
    const QByteArray color = colorText(calendar->color());
    // Colours are compared in their written form. Clearing the colour of a saved calendar writes
    // nothing, so the folder keeps the one it had.
    if (!color.isEmpty() && (!read || colorText(read->color) != color))
        if (km::Error e = replaceMetadataFile(path, QStringLiteral("color"), color))
            return fail(error, e);
    // Needs the folder to exist, because the canonical path of a missing one is empty.
    if (calendar->isNew() && calendar->entityType() == EKEntityTypeReminder)
        addReminderListFolder(QFileInfo(path).canonicalFilePath());
    if (calendar->isNew()) {
        // Marked first, because the identifier set here is the key under which the calendar is
        // inserted next.
        calendar->markSaved(calendarIdentifierFor(path, calendar->entityType()), folderName);
        std::lock_guard lock(d->mutex);
        d->calendars.insert(calendar->calendarIdentifier(), calendar);
    } else {
        calendar->markSaved(calendar->calendarIdentifier(), folderName);
    }
    // Picks up the folder and metadata changes made above; subscribers are told only if the scan
    // reports a change.
    if (s->tree->rescan())
        s->tree->notifySubscribers();
    return true;
}

// Takes the folder with everything in it, at once and whatever the commit flag says.
bool EKEventStore::removeCalendarCommit(const EKCalendarPtr &calendar, bool, km::Error *error)
{
    if (!calendar || calendar->isNew())
        return fail(error, makeError(NoCalendar, QStringLiteral("The calendar was never saved")));
    const SourceEntry *s = d->entryOf(calendar->source());
    if (!s)
        return fail(error, makeError(NoCalendar, QStringLiteral("The calendar has no folder source in this store")));
    if (s->readOnly || s->source->sourceType() == EKSourceTypeSubscribed || s->source->sourceType() == EKSourceTypeBirthdays)
        return fail(error, makeError(CalendarReadOnly, QStringLiteral("The source \"%1\" is read-only").arg(s->source->title())));
    QString path;
    // The folder checks come before the move, so a link or a path outside the source never goes to
    // the Trash.
    if (km::Error e = checkedFolder(*s, calendar->folderName(), &path))
        return fail(error, e);
    if (!QFile::moveToTrash(path))
        return fail(error, makeError(IOFailure, QStringLiteral("Cannot move %1 to the Trash").arg(path), path));
    if (s->tree->rescan())
        s->tree->notifySubscribers();
    return true;
}

} // namespace km::syscal
