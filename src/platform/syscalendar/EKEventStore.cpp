/*
 * Presents calendar folders on disk as sources, calendars, events and reminders. The constructor
 * makes a source for each configured folder and attaches a tree to those that exist. Queries then
 * go from sources to calendars to itemsOf, which lays pending writes over the files of the tree,
 * and on to eventFrom or reminderFrom, which build new objects. Calendars are instead cached by
 * identifier and updated in place. The state sits in a StoreCore held by shared pointer, so
 * background work can outlast the store object, while a tree subscription turns folder changes
 * into a notification.
 */
#include "platform/syscalendar/EKEventStore.h"

#include "platform/base/NotificationCenter.h"
#include "platform/syscalendar/EKEventStore_p.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>
#include <algorithm>

namespace km::syscal {
namespace {

// Name-based identifiers of this layer live under one namespace.
const QUuid kIdentifierNamespace(QStringLiteral("{3b0f5a6e-2c41-5d8e-9a7f-5e1c0b9d4a21}"));

// A version 5 UUID is a hash of namespace and text, so the same text gives the same identifier in
// each run. Changing the namespace or the texts passed in would break identifiers that were kept
// elsewhere.
QString nameUuid(const QString &text)
{
    return QUuid::createUuidV5(kIdentifierNamespace, text).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QString calendarIdentifierFor(const QString &folderPath, int entityType)
{
    // The suffix gives a folder holding both kinds two different identifiers. The path is part of
    // the text, so a folder that is moved or renamed gets new ones.
    return nameUuid(folderPath + (entityType == EKEntityTypeReminder ? QStringLiteral("\nVTODO") : QStringLiteral("\nVEVENT")));
}

// Its own suffix keeps a source apart from calendars whose folder has the same path.
QString sourceIdentifierFor(const QString &rootPath) { return nameUuid(rootPath + QStringLiteral("\nsource")); }

void StoreCore::postChanged() const
{
    km::NotificationCenter::defaultCenter().post(kEKEventStoreChangedNotification, owner);
}

// Returns the same object for the same identifier, so pointers that callers hold see later changes
// to the folder. The values just read go in through refreshFrom, which leaves a calendar with
// unsaved edits untouched.
EKCalendarPtr StoreCore::calendarFor(const SourceEntry &s, const FolderState &f, int entityType) const
{
    const QString id = calendarIdentifierFor(f.path, entityType);
    const bool writable = f.writable && !s.readOnly;
    EKCalendar read(entityType, id, s.source, f.name, f.displayName, f.color, writable);
    // Calendar mutexes are taken inside this lock by refreshFrom, so code holding a calendar's
    // mutex must not wait for this one.
    std::lock_guard lock(mutex);
    auto it = calendars.find(id);
    if (it != calendars.end()) {
        (*it)->refreshFrom(read);
        return *it;
    }
    auto c = std::make_shared<EKCalendar>(entityType, id, s.source, f.name, f.displayName, f.color, writable);
    calendars.insert(id, c);
    return c;
}

QList<EKCalendarPtr> StoreCore::allCalendars() const
{
    QList<EKCalendarPtr> out;
    for (const SourceEntry &s : sources) {
        // A configured folder that was missing at construction has no tree and so gives no
        // calendars.
        if (!s.tree)
            continue;
        const auto snap = s.tree->folders();
        for (const auto &[name, f] : snap->folders) {
            // A folder is a reminder list when it holds a to-do or this program made it as one;
            // any other folder (an empty one too) is a calendar.
            const bool list = f.hasTodos || (!f.hasEvents && isReminderListFolder(f.path));
            // The two tests are not exclusive. With events and to-dos, list is true and both
            // calendars are added; with to-dos alone, just the list; in an empty folder, one or
            // the other depending on isReminderListFolder.
            if (f.hasEvents || !list)
                out.append(calendarFor(s, f, EKEntityTypeEvent));
            if (list)
                out.append(calendarFor(s, f, EKEntityTypeReminder));
        }
    }
    return out;
}

// Sources are matched by pointer, not by identifier, so a calendar whose source object belongs to
// another store finds nothing here. An entry without a tree also gives null, which lets callers
// use the tree of a result without a test.
const SourceEntry *StoreCore::sourceOf(const EKCalendar &c) const
{
    const auto src = c.source();
    for (const SourceEntry &s : sources)
        if (s.source == src)
            return s.tree ? &s : nullptr;
    return nullptr;
}

// Gives the files of the calendar's kind as they will stand once pending writes are done. A new
// calendar, or one whose folder has gone from the snapshot, gives an empty list.
std::vector<EffectiveItem> StoreCore::itemsOf(const EKCalendar &c) const
{
    std::vector<EffectiveItem> out;
    const SourceEntry *s = sourceOf(c);
    if (!s || c.isNew())
        return out;
    const auto snap = s->tree->snapshot();
    const auto it = snap->folders.find(c.folderName());
    if (it == snap->folders.end())
        return out;
    const auto want = c.entityType() == EKEntityTypeReminder ? ParsedFile::Kind::Todo : ParsedFile::Kind::Event;
    std::map<QString, const PendingWrite *> overlay;
    {
        // The overlay points into pending, so the lock must last until the final loop is done.
        // When several writes concern one file name, the last one replaces the earlier ones in the
        // map.
        std::lock_guard lock(mutex);
        for (const PendingWrite &p : pending)
            if (p.tree == s->tree && p.folderName == it->first)
                overlay[p.fileName] = &p;
        // A pending write hides the file of that name whatever its kind. If it carries no parsed
        // content, the next loop adds nothing in its place and the item disappears from the
        // result.
        for (const auto &[name, e] : *it->second.items)
            if (e.file && e.file->kind == want && !overlay.count(name))
                out.push_back({name, e.stamp, e.file});
        // These items have no version on disk yet, hence the default stamp; fillCommon takes the
        // modification date from the component when the stamp is null.
        for (const auto &[name, p] : overlay)
            if (p->parsed && p->parsed->kind == want)
                out.push_back({name, FileStamp{}, p->parsed});
    }
    return out;
}

namespace {

// The comparison is exact, so an empty value, another status or a lower-case "confirmed" all end
// as EKEventStatusNone.
int statusOf(const QString &s)
{
    if (s == QLatin1String("CONFIRMED"))
        return EKEventStatusConfirmed;
    if (s == QLatin1String("TENTATIVE"))
        return EKEventStatusTentative;
    if (s == QLatin1String("CANCELLED"))
        return EKEventStatusCanceled;
    return EKEventStatusNone;
}

// The order decides when the two properties disagree: a busy status of TENTATIVE with TRANSPARENT
// gives tentative, while BUSY with TRANSPARENT falls through to free.
int availabilityOf(const ParsedComponent &c)
{
    if (c.busyStatus() == QLatin1String("TENTATIVE"))
        return EKEventAvailabilityTentative;
    if (c.busyStatus() == QLatin1String("OOF"))
        return EKEventAvailabilityUnavailable;
    if (c.busyStatus() == QLatin1String("FREE") || c.transp() == QLatin1String("TRANSPARENT"))
        return EKEventAvailabilityFree;
    return EKEventAvailabilityBusy;
}

EKParticipant participantOf(const ParsedParticipant &p, const QStringList &mine)
{
    EKParticipant r;
    r.name = p.name;
    r.URL = QUrl(p.address);
    // The prefix is seven characters long, so "mailto:a@b" leaves "a@b". Another kind of address
    // gets no e-mail address and therefore cannot be marked as the current user below.
    if (p.address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        r.emailAddress = p.address.mid(7);
    // Here and for status and role below, a missing value takes the iCalendar default (individual,
    // needs action, required), while one that is present but not recognised becomes Unknown.
    const QString cu = p.cutype.toUpper();
    r.participantType = cu == QLatin1String("ROOM") ? EKParticipantTypeRoom
        : cu == QLatin1String("RESOURCE")           ? EKParticipantTypeResource
        : cu == QLatin1String("GROUP")              ? EKParticipantTypeGroup
        : (cu.isEmpty() || cu == QLatin1String("INDIVIDUAL")) ? EKParticipantTypePerson
                                                              : EKParticipantTypeUnknown;
    static const QHash<QString, int> statuses{
        {QStringLiteral("NEEDS-ACTION"), EKParticipantStatusPending}, {QStringLiteral("ACCEPTED"), EKParticipantStatusAccepted},
        {QStringLiteral("DECLINED"), EKParticipantStatusDeclined},    {QStringLiteral("TENTATIVE"), EKParticipantStatusTentative},
        {QStringLiteral("DELEGATED"), EKParticipantStatusDelegated},  {QStringLiteral("COMPLETED"), EKParticipantStatusCompleted},
        {QStringLiteral("IN-PROCESS"), EKParticipantStatusInProcess}};
    r.participantStatus = p.partstat.isEmpty() ? EKParticipantStatusPending : statuses.value(p.partstat.toUpper(), EKParticipantStatusUnknown);
    static const QHash<QString, int> roles{
        {QStringLiteral("REQ-PARTICIPANT"), EKParticipantRoleRequired}, {QStringLiteral("OPT-PARTICIPANT"), EKParticipantRoleOptional},
        {QStringLiteral("CHAIR"), EKParticipantRoleChair}, {QStringLiteral("NON-PARTICIPANT"), EKParticipantRoleNonParticipant}};
    r.participantRole = p.role.isEmpty() ? EKParticipantRoleRequired : roles.value(p.role.toUpper(), EKParticipantRoleUnknown);
    for (const QString &a : mine)
        if (!r.emailAddress.isEmpty() && r.emailAddress.compare(a, Qt::CaseInsensitive) == 0)
            r.isCurrentUser = true;
    return r;
}

// An absolute date wins over an offset. With neither, the offset is 0 and the alarm falls on the
// reference time itself.
EKAlarm alarmOf(const ParsedAlarm &a)
{
    EKAlarm r;
    if (a.absoluteDate)
        r.setAbsoluteDate(km::Date(*a.absoluteDate));
    else {
        r.setRelativeOffset(a.relativeOffset.value_or(0));
        r.setRelatedToEnd(a.relatedToEnd);
    }
    if (a.location) {
        EKStructuredLocation l = EKStructuredLocation::locationWithTitle(a.location->title);
        l.setRadius(a.location->radius);
        // Without this test a place known only by title would be given coordinates it does not
        // have.
        if (a.location->hasGeo)
            l.setGeoLocation(EKGeoLocation{a.location->latitude, a.location->longitude});
        r.setStructuredLocation(l);
    }
    r.setProximity(a.proximity);
    return r;
}

std::optional<DateComponents> componentsOf(const WallTime &w)
{
    if (w.isNull())
        return std::nullopt;
    DateComponents c;
    c.year = w.t.year;
    c.month = w.t.month;
    c.day = w.t.day;
    // A date-only value leaves hour, minute, second and zone unset, so hasTime() is false for it.
    if (!w.isDate()) {
        c.hour = w.t.hour;
        c.minute = w.t.minute;
        c.second = w.t.second;
        c.timeZone = w.zone.timeZone();
    }
    return c;
}

// Cuts four characters without checking them, so the name is taken to end in ".ics": "abc.ics"
// gives "abc". calendarItemWithIdentifier adds the suffix again to get back to the file.
QString stemOf(const QString &fileName) { return fileName.left(fileName.size() - 4); }

} // namespace

// Fills the fields shared by events and reminders from one component. Alarms, attendees and rules
// are appended, so out must be a new object; a second call on the same one would double them.
void StoreCore::fillCommon(EKCalendarItem &out, const EKCalendarPtr &cal, const EffectiveItem &item,
                           const ParsedComponent &c) const
{
    out.m_store = self;
    out.m_calendar = cal;
    out.m_title = c.summary;
    out.m_notes = c.description;
    out.m_location = c.location;
    out.m_url = c.url().isEmpty() ? QUrl() : QUrl(c.url());
    // File times count nanoseconds from 1970 and km::Date counts seconds from 2001, hence the
    // division and the offset. The later of the file time and the component's own date is used.
    double modified = double(item.stamp.mtimeNs) / 1e9 - km::Date::kUnixOffset;
    if (c.lastModified && *c.lastModified > modified)
        modified = *c.lastModified;
    // With a null stamp the value computed above means nothing, so the component's date is used
    // alone, or no date at all.
    out.m_lastModified = item.stamp.isNull() ? c.lastModified.has_value() ? std::optional<km::Date>(km::Date(*c.lastModified)) : std::nullopt
                                             : std::optional<km::Date>(km::Date(modified));
    out.m_itemIdentifier = stemOf(item.fileName);
    out.m_externalIdentifier = item.file->uid;
    for (const ParsedAlarm &a : c.alarms)
        out.m_alarms.append(alarmOf(a));
    const QStringList mine = c.attendees().empty() ? QStringList() : userAddresses();
    for (const ParsedParticipant &p : c.attendees())
        out.m_attendees.append(participantOf(p, mine));
    const QTimeZone zone = defaultTimeZone();
    for (const icalrecurrencetype r : c.rules) {
        std::optional<double> until;
        if (!icaltime_is_null_time(r.until)) {
            WallTime w;
            w.t = r.until; // without its zone pointer
            const bool utc = icaltime_is_utc(r.until);
            // An end that is not in UTC is a wall time in the zone of the start: until 1 March
            // 2024 09:00 with a start in Berlin means 08:00 UTC. The default zone is passed along
            // for a start that has no zone.
            w.zone = utc ? ZoneRef::utc() : c.start.zone;
            until = w.zone.toAbsolute(w.t, zone);
        }
        // A rule that fromIcal cannot express is left out of the list; it remains in the parsed
        // file kept by the origin.
        if (auto rule = EKRecurrenceRule::fromIcal(r, until))
            out.m_rules.append(*rule);
    }
    const SourceEntry *entry = entryOf(cal->source());
    // Setting the file here is what makes isNew() false, and the file name is what a later refresh
    // searches for.
    out.m_origin = ItemOrigin{item.file, entry ? entry->tree->root() : QString(), cal->folderName(), item.fileName, item.stamp};
}

EKEventPtr StoreCore::eventFrom(const EKCalendarPtr &cal, const EffectiveItem &item, const Occurrence &o,
                                const EKEvent *prototype) const
{
    const ParsedComponent &c = *o.component;
    std::shared_ptr<EKEvent> e;
    // A prototype must come from the same calendar, item and component, because everything except
    // the date fields set at the end is copied from it without a check. This saves converting
    // alarms, attendees and rules for each occurrence.
    if (prototype) {
        e = std::make_shared<EKEvent>(*prototype);
    } else {
        e = std::make_shared<EKEvent>();
        fillCommon(*e, cal, item, c);
        if (o.detached && item.file->master) {
            // A detached occurrence still belongs to its series.
            EKEvent master;
            fillCommon(master, cal, item, *item.file->master);
            // Only the rules come from the master; title, alarms and attendees stay those of the
            // override.
            e->m_rules = master.m_rules;
        }
        e->m_status = statusOf(c.status);
        e->m_availability = availabilityOf(c);
        if (c.organizer())
            e->m_organizer = participantOf(*c.organizer(), userAddresses());
        // Repeating means that the master has rules or extra dates. refreshEvent relies on this
        // flag to choose between finding an occurrence by its date and taking the master.
        e->m_isOccurrenceOfSeries = item.file->master && (!item.file->master->rules.empty() || !item.file->master->rdates().empty());
    }
    // All-day events float. An override without a start of its own takes the zone of its
    // recurrence identifier.
    e->m_timeZone = o.allDay ? QTimeZone() : c.start.isNull() ? c.recurrenceId().zone.timeZone() : c.start.zone.timeZone();
    e->m_start = km::Date(o.start);
    e->m_end = km::Date(o.end);
    e->m_allDay = o.allDay;
    e->m_occurrenceDate = km::Date(o.occurrenceDate);
    e->m_detached = o.detached;
    e->m_occurrenceWall = o.wall;
    return e;
}

EKReminderPtr StoreCore::reminderFrom(const EKCalendarPtr &cal, const EffectiveItem &item) const
{
    // A file without a master component gives null, so callers have to test the result.
    if (!item.file->master)
        return nullptr;
    const ParsedComponent &c = *item.file->master;
    auto r = std::make_shared<EKReminder>();
    fillCommon(*r, cal, item, c);
    r->m_startComponents = componentsOf(c.start);
    r->m_dueComponents = componentsOf(c.due());
    // The due date's zone comes first, and the start's is used only when there is no due date.
    r->m_timeZone = !c.due().isNull() ? c.due().zone.timeZone() : c.start.zone.timeZone();
    // Either sign is enough. reminders() applies the same test before building the object, so the
    // two must be changed together.
    r->m_completed = c.status == QLatin1String("COMPLETED") || c.completed().has_value();
    if (c.completed())
        r->m_completionDate = km::Date(*c.completed());
    r->m_priority = c.priority;
    return r;
}

// A file may hold overrides without their master; the first override then stands for the item. The
// result is null if there is nothing to build from.
std::shared_ptr<EKCalendarItem> StoreCore::itemFrom(const EKCalendarPtr &cal, const EffectiveItem &item) const
{
    if (item.file->kind == ParsedFile::Kind::Todo)
        return reminderFrom(cal, item);
    const QTimeZone zone = defaultTimeZone();
    if (item.file->master)
        return eventFrom(cal, item, occurrenceOf(*item.file->master, zone));
    if (!item.file->overrides.empty())
        return eventFrom(cal, item, occurrenceOf(item.file->overrides.front(), zone));
    return nullptr;
}

QList<EKCalendarPtr> StoreCore::calendarsOrAll(const std::optional<QList<EKCalendarPtr>> &given, int entityType) const
{
    QList<EKCalendarPtr> out;
    // An absent list means all calendars, but an empty one means none. Null entries and calendars
    // of the other kind are dropped.
    if (given) {
        for (const auto &c : *given)
            if (c && c->entityType() == entityType)
                out.append(c);
        return out;
    }
    for (const auto &c : allCalendars())
        if (c->entityType() == entityType)
            out.append(c);
    return out;
}

EKEventStore::EKEventStore() : d(std::make_shared<StoreCore>())
{
    d->owner = this;
    // attachTree copies this pointer into its callback, so it must be set before the loop;
    // otherwise the callback would hold an empty pointer and post nothing.
    d->self = d;
    for (const SourceConfiguration &cfg : configuredSources()) {
        SourceEntry s;
        const QString canonical = QFileInfo(cfg.path).canonicalFilePath();
        // canonicalFilePath() is empty for a path that does not exist. The cleaned absolute path
        // then takes its place, so that a missing folder still has a source with an identifier and
        // a title.
        const QString root = canonical.isEmpty() ? QDir::cleanPath(QFileInfo(cfg.path).absoluteFilePath()) : canonical;
        const QString title = cfg.title.isEmpty() ? QFileInfo(root).fileName() : cfg.title;
        s.source = std::make_shared<EKSource>(sourceIdentifierFor(root), cfg.kind, title, root);
        s.readOnly = cfg.readOnly;
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
            warn(QStringLiteral("Calendar folder %1 is missing: no calendars from it").arg(cfg.path));
        else
            d->attachTree(s, canonical);
        // The entry is copied into the list, so its tree and token must be set by now; the
        // destructor needs both from the copy.
        d->sources.append(s);
    }
    // Keeps sources() from being empty when nothing is configured. The identifier is random, so it
    // differs between store objects, and the empty root path keeps new calendars from choosing
    // this source.
    if (d->sources.isEmpty())
        d->emptySource = std::make_shared<EKSource>(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                    EKSourceTypeLocal, QString(), QString());
}

void EKEventStore::preloadConfiguredSources()
{
    QStringList roots;
    for (const SourceConfiguration &cfg : configuredSources()) {
        // Resolved in the same way as in the constructor, so that the preloaded roots are the same
        // strings it later passes to VdirTree::shared.
        const QString canonical = QFileInfo(cfg.path).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir())
            roots << canonical;
    }
    VdirTree::preload(roots);
}

void StoreCore::attachTree(SourceEntry &s, const QString &canonicalRoot)
{
    s.tree = VdirTree::shared(canonicalRoot);
    // The core holds the tree, and the tree holds this callback. A strong pointer here would close
    // the circle and keep both alive; with a weak one, a late call finds no core and does nothing.
    std::weak_ptr<StoreCore> weak = self;
    s.token = s.tree->subscribe([weak] {
        if (auto core = weak.lock())
            core->postChanged();
    });
}

EKEventStore::~EKEventStore()
{
    // A worker started by a fetch can keep the core alive after this object, so the subscriptions
    // are ended here rather than left to the core's destruction.
    for (const SourceEntry &s : d->sources)
        if (s.tree)
            s.tree->unsubscribe(s.token);
}

int EKEventStore::authorizationStatusForEntityType(int) { return EKAuthorizationStatusAuthorized; }

void EKEventStore::requestAccessToEntityTypeCompletion(int entityType, std::function<void(bool, km::Error)> completion)
{
    const bool granted = authorizationStatusForEntityType(entityType) == EKAuthorizationStatusAuthorized;
    // The answer is delivered on a pool thread, not on the caller's.
    QThreadPool::globalInstance()->start([completion = std::move(completion), granted] {
        if (completion)
            completion(granted, km::Error());
    });
}

QList<EKSourcePtr> EKEventStore::sources() const
{
    QList<EKSourcePtr> out;
    for (const SourceEntry &s : d->sources)
        out.append(s.source);
    if (out.isEmpty() && d->emptySource)
        out.append(d->emptySource);
    return out;
}

QList<EKCalendarPtr> EKEventStore::calendarsForEntityType(int entityType) const
{
    return d->calendarsOrAll(std::nullopt, entityType);
}

EKCalendarPtr EKEventStore::calendarWithIdentifier(const QString &identifier) const
{
    for (const auto &c : d->allCalendars())
        if (c->calendarIdentifier() == identifier)
            return c;
    return nullptr;
}

namespace {

// The list is taken by value, so sorting leaves the caller's order alone. For "work" and "Home"
// the choice is "Home", or "work" if "Home" is read-only; equal titles keep their order, and null
// means that none can be written.
EKCalendarPtr firstWritable(QList<EKCalendarPtr> cals)
{
    std::stable_sort(cals.begin(), cals.end(), [](const EKCalendarPtr &a, const EKCalendarPtr &b) {
        return a->title().compare(b->title(), Qt::CaseInsensitive) < 0;
    });
    for (const auto &c : cals)
        if (c->allowsContentModifications())
            return c;
    return nullptr;
}

} // namespace

EKCalendarPtr EKEventStore::defaultCalendarForNewEvents() const { return firstWritable(calendarsForEntityType(EKEntityTypeEvent)); }

EKCalendarPtr EKEventStore::defaultCalendarForNewReminders() const
{
    return firstWritable(calendarsForEntityType(EKEntityTypeReminder));
}

EKPredicate EKEventStore::predicateForEventsWithStartDateEndDateCalendars(km::Date start, km::Date end,
                                                                          std::optional<QList<EKCalendarPtr>> calendars) const
{
    EKPredicate p;
    p.kind = EKPredicate::Kind::Events;
    p.start = start;
    p.end = end;
    p.calendars = std::move(calendars);
    return p;
}

void EKEventStore::enumerateEventsMatchingPredicateUsingBlock(const EKPredicate &predicate,
                                                              const std::function<void(const EKEventPtr &, bool *)> &block) const
{
    // Both ends are required here, unlike for reminders; without them the block is not called.
    if (predicate.kind != EKPredicate::Kind::Events || !predicate.start || !predicate.end)
        return;
    const double ws = predicate.start->seconds(), we = predicate.end->seconds();
    const QTimeZone zone = defaultTimeZone();
    std::vector<std::pair<double, EKEventPtr>> all;
    for (const EKCalendarPtr &cal : d->calendarsOrAll(predicate.calendars, EKEntityTypeEvent)) {
        // The window includes its start but not its end. For 100 to 200, a file whose extent
        // begins at 200 is skipped, while one ending at 100 still goes on to occurrencesInWindow.
        for (const EffectiveItem &item : d->itemsOf(*cal)) {
            // Files whose every occurrence lies outside the window are not expanded.
            if (item.file->extentFrom >= we || item.file->extentTo < ws)
                continue;
            const QString where = cal->folderName() + QLatin1Char('/') + item.fileName;
            // The occurrences of one component share everything but their dates.
            EKEventPtr prototype;
            const ParsedComponent *prototypeOf = nullptr;
            for (const Occurrence &o : occurrencesInWindow(*item.file, ws, we, zone, where)) {
                // Only the last fully built event is reused. For master, master, override, master,
                // the first, third and fourth are built in full and the second is copied from the
                // first.
                const bool reuse = prototype && prototypeOf == o.component;
                EKEventPtr e = d->eventFrom(cal, item, o, reuse ? prototype.get() : nullptr);
                if (!reuse) {
                    prototype = e;
                    prototypeOf = o.component;
                }
                all.emplace_back(o.start, std::move(e));
            }
        }
    }
    // The block runs after everything has been built and sorted. The first event of a component is
    // itself the prototype, so a block that changed it earlier would pass its changes on to the
    // copies. Equal starts keep calendar and file order.
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    bool stop = false;
    for (const auto &[start, e] : all) {
        block(e, &stop);
        if (stop)
            break;
    }
}

QList<EKEventPtr> EKEventStore::eventsMatchingPredicate(const EKPredicate &predicate) const
{
    QList<EKEventPtr> out;
    enumerateEventsMatchingPredicateUsingBlock(predicate, [&out](const EKEventPtr &e, bool *) { out.append(e); });
    return out;
}

EKEventPtr EKEventStore::eventWithIdentifier(const QString &identifier) const
{
    // Splits at the first colon, since the calendar part is a UUID without colons while a UID may
    // contain them: "A1:x:y" gives "A1" and "x:y". An empty calendar part is refused.
    const qsizetype colon = identifier.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return nullptr;
    const EKCalendarPtr cal = calendarWithIdentifier(identifier.left(colon));
    if (!cal || cal->entityType() != EKEntityTypeEvent)
        return nullptr;
    QString uid = identifier.mid(colon + 1);
    std::optional<qint64> rid;
    // The last marker counts, and only if a whole number follows. "u1/RID=700" gives UID "u1" and
    // 700, while "u1/RID=x" stays a UID as it is.
    const qsizetype r = uid.lastIndexOf(QLatin1String("/RID="));
    if (r >= 0) {
        bool ok = false;
        const qint64 v = uid.mid(r + 5).toLongLong(&ok);
        if (ok) {
            rid = v;
            uid = uid.left(r);
        }
    }
    const QTimeZone zone = defaultTimeZone();
    for (const EffectiveItem &item : d->itemsOf(*cal)) {
        if (item.file->uid != uid)
            continue;
        if (!rid) {
            if (item.file->master)
                return d->eventFrom(cal, item, occurrenceOf(*item.file->master, zone));
            // Another file with the same UID may still hold the master, so the search goes on.
            continue;
        }
        for (const ParsedComponent &o : item.file->overrides) {
            const Occurrence occ = occurrenceOf(o, zone);
            // Rounded down as in eventIdentifier, so that a date with a fraction of a second still
            // matches its own identifier.
            if (qint64(std::floor(occ.occurrenceDate)) == *rid)
                return d->eventFrom(cal, item, occ);
        }
    }
    return nullptr;
}

std::shared_ptr<EKCalendarItem> EKEventStore::calendarItemWithIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty())
        return nullptr;
    const QString fileName = identifier + QStringLiteral(".ics");
    // File names are unique only within a folder; the first match in calendar order is returned.
    for (const EKCalendarPtr &cal : d->allCalendars())
        for (const EffectiveItem &item : d->itemsOf(*cal))
            if (item.fileName == fileName)
                return d->itemFrom(cal, item);
    return nullptr;
}

// One UID can occur in several files or calendars. Each matching file gives a single item, not one
// for each occurrence.
QList<std::shared_ptr<EKCalendarItem>> EKEventStore::calendarItemsWithExternalIdentifier(const QString &externalIdentifier) const
{
    QList<std::shared_ptr<EKCalendarItem>> out;
    if (externalIdentifier.isEmpty())
        return out;
    for (const EKCalendarPtr &cal : d->allCalendars())
        for (const EffectiveItem &item : d->itemsOf(*cal))
            if (item.file->uid == externalIdentifier)
                if (auto i = d->itemFrom(cal, item))
                    out.append(i);
    return out;
}

EKPredicate EKEventStore::predicateForIncompleteRemindersWithDueDateStartingEndingCalendars(
    std::optional<km::Date> start, std::optional<km::Date> end, std::optional<QList<EKCalendarPtr>> calendars) const
{
    return EKPredicate{EKPredicate::Kind::IncompleteReminders, start, end, std::move(calendars)};
}

EKPredicate EKEventStore::predicateForCompletedRemindersWithCompletionDateStartingEndingCalendars(
    std::optional<km::Date> start, std::optional<km::Date> end, std::optional<QList<EKCalendarPtr>> calendars) const
{
    return EKPredicate{EKPredicate::Kind::CompletedReminders, start, end, std::move(calendars)};
}

namespace {

// Without limits even an undated reminder passes, but a single limit shuts it out. The start is
// included and the end is not: for 100 to 200, 100 passes and 200 fails.
bool inRange(std::optional<double> t, const EKPredicate &p)
{
    if (!p.start && !p.end)
        return true;
    if (!t)
        return false;
    return (!p.start || *t >= p.start->seconds()) && (!p.end || *t < p.end->seconds());
}

} // namespace

QList<EKReminderPtr> EKEventStore::remindersMatchingPredicate(const EKPredicate &predicate) const
{
    return d->reminders(predicate);
}

QList<EKReminderPtr> StoreCore::reminders(const EKPredicate &predicate) const
{
    QList<EKReminderPtr> out;
    if (predicate.kind == EKPredicate::Kind::Events)
        return out;
    const QTimeZone zone = defaultTimeZone();
    for (const EKCalendarPtr &cal : calendarsOrAll(predicate.calendars, EKEntityTypeReminder)) {
        for (const EffectiveItem &item : itemsOf(*cal)) {
            const auto &m = item.file->master;
            if (!m)
                continue;
            const bool completed = m->status == QLatin1String("COMPLETED") || m->completed().has_value();
            std::optional<double> when;
            if (predicate.kind == EKPredicate::Kind::IncompleteReminders) {
                if (completed)
                    continue;
                // A due date without a zone is read in the default zone. With no due date, when
                // stays empty and inRange decides.
                if (!m->due().isNull())
                    when = m->due().zone.toAbsolute(m->due().t, zone);
            } else {
                if (!completed)
                    continue;
                // A reminder completed by status alone has no date here, so it is found only by a
                // predicate without limits.
                when = m->completed();
            }
            if (inRange(when, predicate))
                if (auto r = reminderFrom(cal, item))
                    out.append(r);
        }
    }
    return out;
}

void EKEventStore::fetchRemindersMatchingPredicateCompletion(const EKPredicate &predicate,
                                                             std::function<void(QList<EKReminderPtr>)> completion) const
{
    // The worker keeps the shared state alive, not the store object.
    auto core = d;
    // The predicate is captured by value because the caller's may be gone when the worker runs.
    // The completion is called on that pool thread.
    QThreadPool::globalInstance()->start([core, predicate, completion = std::move(completion)] {
        if (completion)
            completion(core->reminders(predicate));
    });
}

void EKEventStore::refreshSourcesIfNecessary()
{
    // The notice comes back through the callback set in attachTree, which posts the change
    // notification for this store.
    for (const SourceEntry &s : d->sources)
        if (s.tree && s.tree->rescan())
            s.tree->notifySubscribers();
}

void EKEventStore::setWatcherTimingForTesting(int quietMs, int minIntervalMs, int fallbackScanMs)
{
    for (const SourceEntry &s : d->sources)
        if (s.tree)
            s.tree->setWatcherTiming({quietMs, minIntervalMs, fallbackScanMs});
}

// The event must have a calendar; EKEvent::refreshFromStore tests that first. On a false result
// the event has not been touched.
bool StoreCore::refreshEvent(EKEvent &event) const
{
    const QTimeZone zone = defaultTimeZone();
    for (const EffectiveItem &item : itemsOf(*event.m_calendar)) {
        if (item.fileName != event.m_origin.fileName)
            continue;
        std::optional<Occurrence> found;
        if (event.m_isOccurrenceOfSeries && event.m_occurrenceDate) {
            const double at = event.m_occurrenceDate->seconds();
            // Overrides are tried first because a moved one can start outside the window searched
            // next. An occurrence moved from 10:00 to 14:00 still has 10:00 as its occurrence
            // date.
            for (const ParsedComponent &o : item.file->overrides) {
                const Occurrence occ = occurrenceOf(o, zone);
                if (occ.occurrenceDate == at)
                    found = occ;
            }
            // An occurrence without an override starts on its original date, so a window of one
            // second from there is enough.
            if (!found)
                for (const Occurrence &occ : occurrencesInWindow(*item.file, at, at + 1, zone, item.fileName))
                    if (occ.occurrenceDate == at)
                        found = occ;
        } else if (item.file->master) {
            found = occurrenceOf(*item.file->master, zone);
        }
        if (!found)
            return false;
        const EKEventPtr fresh = eventFrom(event.m_calendar, item, *found);
        // The fields are copied into the existing object, which keeps its identity and its
        // associated values. A new EKEvent field needs a line here, or a refresh would leave it
        // stale.
        event.assignItemFields(*fresh);
        event.m_start = fresh->m_start;
        event.m_end = fresh->m_end;
        event.m_allDay = fresh->m_allDay;
        event.m_occurrenceDate = fresh->m_occurrenceDate;
        event.m_detached = fresh->m_detached;
        event.m_status = fresh->m_status;
        event.m_availability = fresh->m_availability;
        event.m_organizer = fresh->m_organizer;
        event.m_occurrenceWall = fresh->m_occurrenceWall;
        event.m_isOccurrenceOfSeries = fresh->m_isOccurrenceOfSeries;
        return true;
    }
    return false;
}


bool StoreCore::refreshReminder(EKReminder &reminder) const
{
    for (const EffectiveItem &item : itemsOf(*reminder.m_calendar)) {
        if (item.fileName != reminder.m_origin.fileName)
            continue;
        // The rewritten file may have lost its master; the reminder then keeps its old values. As
        // for events, each reminder field has to be copied by hand below.
        const EKReminderPtr fresh = reminderFrom(reminder.m_calendar, item);
        if (!fresh)
            return false;
        reminder.assignItemFields(*fresh);
        reminder.m_startComponents = fresh->m_startComponents;
        reminder.m_dueComponents = fresh->m_dueComponents;
        reminder.m_completed = fresh->m_completed;
        reminder.m_completionDate = fresh->m_completionDate;
        reminder.m_priority = fresh->m_priority;
        return true;
    }
    return false;
}

// The factories of calendars and items over a store object (they reach its sources and core).
EKCalendarPtr EKCalendar::calendarForEntityTypeEventStore(int entityType, EKEventStore *store)
{
    EKSourcePtr source;
    if (store) {
        const auto sources = store->sources();
        for (const auto &s : sources) {
            // Skips the placeholder source, whose root path is empty, and subscribed ones, which
            // do not allow changes.
            if (!s->rootPath().isEmpty() && s->sourceType() != EKSourceTypeSubscribed) {
                source = s;
                break;
            }
        }
    }
    // The empty folder name marks the calendar as new. If no source fitted, the pointer is null
    // and allowsContentModifications() stays false until one is set.
    return std::make_shared<EKCalendar>(entityType, QString(), source, QString(), QString(), QColor(), true);
}

EKEventPtr EKEvent::eventWithEventStore(EKEventStore *store)
{
    auto e = std::make_shared<EKEvent>();
    // The item holds the core weakly, so it does not keep the store's state alive; once that is
    // gone, a refresh returns false.
    if (store)
        e->m_store = store->d;
    return e;
}

EKReminderPtr EKReminder::reminderWithEventStore(EKEventStore *store)
{
    auto r = std::make_shared<EKReminder>();
    if (store)
        r->m_store = store->d;
    return r;
}

} // namespace km::syscal
