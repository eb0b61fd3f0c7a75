/*
 * Gives a note its default calendar and project, its body, colour, copies and reminder alarm, and
 * keeps its sync records in step with its calendar. The body lives in a separate container object,
 * which may be absent until a registered fetcher has brought it. Before a save,
 * calendarStoreWillSave moves sync records and settles the reminder flag, and only then rebuilds
 * the alarms that depend on it; willSave fills in the title and icon text. Deletion leaves records
 * for the sync accounts, except during a merge or migration. The two comparison functions at the
 * end order notes for lists.
 */
#include "model/KMCalNote.h"

#include "foundation/TornelNSStringAdditions.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMTag.h"
#include "model/NotesContainer.h"
#include "model/WPCopying.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QPointer>
#include <algorithm>
#include <atomic>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Atomic so that registering and reading may happen on different threads. The pointer is not
// owned: whoever registers a fetcher keeps it alive while it is registered.
std::atomic<IRemoteNoteFetcher *> g_fetcher{nullptr};

bool isRemoteNotesAccount(const ManagedObject *account)
{
    return account && account->isKindOfEntity(u"KMSyncAccountEvernote");
}

ManagedObject *anyOf(const ObjectList &objects)
{
    return objects.isEmpty() ? nullptr : objects.first().get();
}

std::optional<km::Color> colorValue(const QVariant &v)
{
    // The type is tested exactly because reading a colour out of an empty variant or another type
    // would give a default colour, which callers would take for one that was set.
    if (v.metaType() != QMetaType::fromType<km::Color>())
        return std::nullopt;
    return v.value<km::Color>();
}

bool storeIsMergingOrMigrating(const ManagedObject *object)
{
    if (KMCalCalendarStore::MigrationIsInProgress())
        return true;
    const KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(object->context());
    return store && store->currentAction() == CalendarStoreCurrentActionMerge;
}

bool isIgnored(const KMCalCalendarStore *store, const ManagedObject *account)
{
    return store && account && store->syncAccountsToIgnoreObjectIds() &&
           store->syncAccountsToIgnoreObjectIds()->contains(account->objectID());
}

bool holdsNotes(const ManagedObject *account)
{
    const auto *a = dynamic_cast<const KMSyncAccount *>(account);
    return a && a->supportedClassType().contains(QStringLiteral("KMCalNote"));
}

// Present values compare by their order; a missing value sorts after a present one in either
// direction.
template<class T> std::optional<int> compareMissingLast(const std::optional<T> &a, const std::optional<T> &b)
{
    // An empty result means that both values are present and the caller has to compare them; 0
    // means that both are missing, so the caller can go on to its next key.
    if (a && b)
        return std::nullopt;
    if (!a && !b)
        return 0;
    return a ? -1 : 1;
}

int compareDates(const ManagedObject *a, const ManagedObject *b, QStringView key, bool descending)
{
    const QVariant va = a->value(key), vb = b->value(key);
    const auto da = va.isNull() ? std::nullopt : std::optional<double>(va.value<km::Date>().seconds());
    const auto db = vb.isNull() ? std::nullopt : std::optional<double>(vb.value<km::Date>().seconds());
    if (const auto missing = compareMissingLast(da, db))
        return *missing;
    const double x = da.value_or(0), y = db.value_or(0);
    const int r = x < y ? -1 : (x > y ? 1 : 0);
    // Only the order of two present dates is reversed. Missing dates were settled above and stay
    // last in both directions.
    return descending ? -r : r;
}

int compareTitles(const ManagedObject *a, const ManagedObject *b, bool descending)
{
    const QString ta = a->value(u"title").toString(), tb = b->value(u"title").toString();
    // Only a null title counts as missing; an empty one is present and sorts ahead of other titles
    // in ascending order.
    const auto oa = ta.isNull() ? std::nullopt : std::optional<QString>(ta);
    const auto ob = tb.isNull() ? std::nullopt : std::optional<QString>(tb);
    if (const auto missing = compareMissingLast(oa, ob))
        return *missing;
    const int r = (ta.compare(tb) > 0) - (ta.compare(tb) < 0);
    return descending ? -r : r;
}

bool isDescending(KMTaskOrderTag tag)
{
    return tag == KMTaskOrderTag::Descending || tag == KMTaskOrderTag::DescendingSkipSubtaskProcessing;
}

} // namespace

// Passing null removes the fetcher, after which fetching a body that is not loaded reports
// NoIdentifierError.
void IRemoteNoteFetcher::setRegistered(IRemoteNoteFetcher *fetcher) { g_fetcher = fetcher; }
IRemoteNoteFetcher *IRemoteNoteFetcher::registered() { return g_fetcher; }

// The calendar is set on each new note, the project only when the calendar's first sync account is
// a remote notes account. The project is then the account's default folder, else the notebook
// named in its server state, else the first writable project by title. The note is not saved here.
ObjectRef<KMCalNote> KMCalNote::noteWithDefaults()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    ObjectRef<KMCalNote> note(
        dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalNote"))));
    if (!note)
        return nullptr;
    ManagedObject *calendar = KMCalCalendarStoreDefaultCalendars::defaultNotesCalendar(store);
    note->setToOne(u"calendar", calendar);
    ManagedObject *account = calendar ? anyOf(calendar->toMany(u"syncAccounts")) : nullptr;
    if (!isRemoteNotesAccount(account))
        return note;
    if (ManagedObject *folder = account->toOne(u"defaultFolder")) {
        note->setToOne(u"project", folder);
        return note;
    }
    const QString notebook = account->value(u"serverState").toMap().value(QStringLiteral("DefaultNotebookGUID")).toString();
    if (!notebook.isEmpty()) {
        // The lookup may find nothing or an object of another entity; either way the search goes
        // on among the account's projects.
        if (ManagedObject *project = store->sourceObjectForUIDClassTypeSyncAccount(notebook, QStringLiteral("KMProject"), account);
            project && project->isKindOfEntity(u"KMProject")) {
            note->setToOne(u"project", project);
            return note;
        }
    }
    ObjectList projects = account->toMany(u"projects");
    std::stable_sort(projects.begin(), projects.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return a->value(u"title").toString() < b->value(u"title").toString();
    });
    // With a read-only "Archive" and a writable "Inbox", the note goes into "Inbox". If all
    // projects are read-only, it stays without one.
    for (const ObjectRef<> &project : projects) {
        if (!project->value(u"readOnly").toBool()) {
            note->setToOne(u"project", project.get());
            break;
        }
    }
    return note;
}

QString KMCalNote::notes() const
{
    const ManagedObject *container = notesInfo();
    return container ? container->value(u"notes").toString() : QString();
}

// Replaces the whole container instead of editing it. Empty text leaves the note without a
// container.
void KMCalNote::setNotes(const QString &text)
{
    // Holds on to the old container, which can no longer be reached through the note once
    // notesInfo is changed below.
    ObjectRef<> previous(notesInfo());
    if (!text.isEmpty() && context()) {
        ObjectRef<> container = context()->insert(QStringLiteral("NotesContainer"));
        // The HTML mark is worked out again from each new text, so it cannot lag behind the body.
        if (auto *notes = dynamic_cast<NotesContainer *>(container.get()))
            notes->setIsHTML(hasHTML(text));
        container->setValue(u"notes", text);
        setNotesInfo(container.get());
    } else {
        setNotesInfo(nullptr);
    }
    // Deleted last, when the note already points to the new container or to none.
    if (previous && context())
        context()->deleteObject(previous.get());
}

bool KMCalNote::hasNotes() const
{
    return !isDeleted() && !notes().isEmpty();
}

bool KMCalNote::hasHTMLNotes() const
{
    const auto *container = dynamic_cast<const NotesContainer *>(notesInfo());
    return hasNotes() && container && container->isHTML();
}

bool KMCalNote::hasAlarm() const
{
    return !isDeleted() && countOf(u"alarms") > 0;
}

// A body counts as missing only when there is no container and the first sync record belongs to a
// remote notes account and carries a uid. A note without sync records, or with an empty uid in the
// record, has nothing to fetch and counts as loaded.
bool KMCalNote::notesHaveBeenLoaded() const
{
    if (notesInfo())
        return true;
    const ManagedObject *record = anyOf(syncInfo());
    if (!record)
        return true;
    return !(isRemoteNotesAccount(record->toOne(u"account")) && !record->value(u"uid").toString().isEmpty());
}

// The completion does not always run in the same way. For a wrong thread, a missing identifier or
// a missing fetcher it runs before this method returns; for a loaded body or a fetcher's answer it
// runs later on the main queue. Callers must cope with both.
void KMCalNote::fetchRemoteNoteWithCompletion(std::function<void(const km::Error &)> completion)
{
    // Calling an empty std::function would throw, so a missing completion is replaced by one that
    // does nothing.
    if (!completion)
        completion = [](const km::Error &) {};
    // Tested before the note's data is touched. The completion then runs on the calling background
    // thread.
    if (!km::MainQueue::isCurrent()) {
        KM_LOG_ERROR(QStringLiteral("%1 called on background thread!").arg(QStringLiteral("fetchRemoteNoteWithCompletion")));
        completion(km::Error::make(kFetchRemoteNoteErrorDomain, NotOnMainThreadError,
                                   QStringLiteral("The note's body can only be fetched on the main thread.")));
        return;
    }
    if (notesHaveBeenLoaded()) {
        km::MainQueue::async([completion] { completion(km::Error()); });
        return;
    }
    const AlmanderID identifier = AlmanderID::AlmanderIDFromObject(this);
    IRemoteNoteFetcher *fetcher = IRemoteNoteFetcher::registered();
    if (!identifier || !fetcher) {
        completion(km::Error::make(kFetchRemoteNoteErrorDomain, NoIdentifierError,
                                   QStringLiteral("The note has no item identifier.")));
        return;
    }
    ManagedObject *record = anyOf(syncInfo());
    fetcher->fetchNoteWithIDAccountCompletionBlock(identifier, record ? record->toOne(u"account") : nullptr,
                                                   [completion](const km::Error &error) {
                                                       // Brings the answer to the main queue whatever
                                                       // thread the fetcher replies on. The error is
                                                       // captured by value because the reference may be
                                                       // gone by the time the block runs.
                                                       km::MainQueue::async([completion, error] { completion(error); });
                                                   });
}

// The calendar follows the project: it becomes the default notes calendar of the project's first
// account, or the built-in notes calendar when there is no project or the project has no account.
// The sync records are not touched here; calendarStoreWillSave moves them once it sees the changed
// calendar.
void KMCalNote::setProjectAndUpdateSyncAccountForProject(KMProject *project)
{
    setToOne(u"project", project);
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    if (ManagedObject *account = project ? anyOf(project->toMany(u"syncAccounts")) : nullptr)
        setToOne(u"calendar", account->toOne(u"defaultNotesCalendar"));
    else
        setToOne(u"calendar", KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store));
}

// The distant future stands for a missing creation date, and setCreatedTime turns it back into an
// empty value.
double KMCalNote::createdTime() const
{
    const QVariant v = value(u"createdDate");
    return v.isNull() ? km::Date::kDistantFuture : v.value<km::Date>().seconds();
}

void KMCalNote::setCreatedTime(double t)
{
    setValue(u"createdDate", t >= km::Date::kDistantFuture ? QVariant() : QVariant::fromValue(km::Date(t)));
}

std::optional<km::Color> KMCalNote::itemColor() const
{
    return colorValue(value(u"itemColor"));
}

// The first colour found wins: the note's own, the first tag's, the project's, the calendar's,
// then black.
km::Color KMCalNote::color() const
{
    if (const auto own = itemColor())
        return *own;
    const ObjectList tagList = tags();
    // Only the first tag is asked. A nearly clear tag colour, with an alpha of 0.01 or less,
    // counts as none and lets the project decide.
    if (const auto *tag = dynamic_cast<const KMTag *>(anyOf(tagList)))
        if (const km::Color c = tag->color(); c.alpha() > 0.01)
            return c;
    if (const ManagedObject *project = toOne(u"project"))
        if (const auto c = colorValue(project->value(u"itemColor")))
            return *c;
    if (const auto *cal = dynamic_cast<const KMCalCalendar *>(calendar()))
        if (const auto c = cal->color())
            return *c;
    return km::Color::blackColor();
}

bool KMCalNote::isEditable() const
{
    const ManagedObject *project = toOne(u"project");
    const ManagedObject *cal = calendar();
    return !readOnly() && !(project && project->value(u"readOnly").toBool()) && !(cal && cal->value(u"readOnly").toBool());
}

// Leaves the calendar out, unlike isEditable: a writable note in a read-only calendar is not
// editable, yet this answers false.
bool KMCalNote::isNoteReadOnly() const
{
    const ManagedObject *project = toOne(u"project");
    return readOnly() || (project && project->value(u"readOnly").toBool());
}

QString KMCalNote::_fullIconString() const
{
    return KMCalCalendarItemCommonMethods::fullStringForItem(this);
}

void KMCalNote::updateIconString()
{
    setValue(u"iconString", _fullIconString());
}

QString KMCalNote::titleStringWithIconInFront(bool iconInFront) const
{
    const QString icons = iconString();
    if (icons.isEmpty())
        return title();
    // Both texts go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a "%1" or "%2" inside the icons or the title could be replaced too.
    return iconInFront ? QStringLiteral("%1 %2").arg(icons, title()) : QStringLiteral("%1 %2").arg(title(), icons);
}

// Works on its own copy of the list. Objects with the same sequence keep their order, and a
// missing sequence counts as 0.
ObjectList KMCalNote::orderedArrayBySequenceForSet(ObjectList objects)
{
    std::stable_sort(objects.begin(), objects.end(), [](const ObjectRef<> &a, const ObjectRef<> &b) {
        return a->value(u"sequence").toLongLong() < b->value(u"sequence").toLongLong();
    });
    return objects;
}

ObjectList KMCalNote::orderedAttachments() const
{
    return orderedArrayBySequenceForSet(toMany(u"attachments"));
}

std::optional<km::Date> KMCalNote::dateToPinOnCalendar() const
{
    const QVariant v = value(u"dateToPinOnCalendar");
    return v.isNull() ? std::nullopt : std::optional<km::Date>(v.value<km::Date>());
}

// Does nothing without a source, without a context, or when the source is the note itself. The
// general property copy has to come first, since the creation date, title and uid set after it
// must replace whatever it brought along.
void KMCalNote::copyNoteDataFromNote(const KMCalNote *source)
{
    if (!source || source == this || !context())
        return;
    copyPropertiesFromObject(this, source);
    setValue(u"createdDate", QVariant::fromValue(km::Date::now()));
    setTitle(QStringLiteral("%1 (%2)").arg(title(), KMLocalizedString(QStringLiteral("Copy"))));
    setToOne(u"calendar", source->calendar());
    setToOne(u"project", source->toOne(u"project"));
    setToMany(u"tags", source->tags());
    // Going through setNotes gives the copy a container of its own, so editing one note leaves the
    // other's body alone.
    setNotes(source->notes());
    ObjectList attachments;
    // Attachments and alarms are duplicated, not shared, so deleting one note's objects does not
    // take them from the other. The attachment list replaces the present one, while alarms are
    // added to those already there.
    for (const ObjectRef<> &attachment : source->toMany(u"attachments")) {
        ObjectRef<> copy = context()->insert(QStringLiteral("KMCalAttachmentInfo"));
        copyPropertiesFromObject(copy.get(), attachment.get());
        attachments.append(copy);
    }
    setToMany(u"attachments", attachments);
    for (const ObjectRef<> &alarm : source->toMany(u"alarms")) {
        ObjectRef<> copy = context()->insert(QStringLiteral("KMCalAlarm"));
        copyPropertiesFromObject(copy.get(), alarm.get());
        addToMany(u"alarms", copy.get());
    }
    setUid(KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

void KMCalNote::createDeletedItemRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &accountsToSkip)
{
    KMCalCalendarItemCommonMethods::createDeletedItemRecordsIgnoringSyncAccountsForItem(accountsToSkip, this);
}

// Brings a reminder note to one absolute alarm at its pinned date with its notification. If the
// date moves from 9:00 to 10:00, the 9:00 alarm no longer matches and goes with its notifications,
// and a new pair is made for 10:00. If only the title changed, the matching alarm stays.
void KMCalNote::_processLocalNotifications()
{
    km::ostore::Context *ctx = context();
    if (!ctx)
        return;
    const ObjectList alarms = toMany(u"alarms");
    // Clears out notifications whose alarm is no longer among the note's alarms; the loop further
    // down finds notifications through their alarm and would miss them.
    for (const ObjectRef<> &notification : toMany(u"notifications"))
        if (!alarms.contains(ObjectRef<>(notification->toOne(u"parentAlarm")))) {
            removeFromMany(u"notifications", notification.get());
            ctx->deleteObject(notification.get());
        }
    const std::optional<km::Date> pin = dateToPinOnCalendar();
    // Without the reminder flag or a date, no alarm may remain.
    if (!value(u"isDateToPinForTask").toBool() || !pin) {
        for (const ObjectRef<> &alarm : alarms)
            ctx->deleteObject(alarm.get());
        return;
    }
    bool kept = false;
    for (const ObjectRef<> &a : alarms) {
        auto *alarm = dynamic_cast<KMCalAlarm *>(a.get());
        ObjectList firings;
        for (const ObjectRef<> &n : toMany(u"notifications"))
            if (n->toOne(u"parentAlarm") == a.get())
                firings.append(n);
        const bool matches = alarm && !alarm->usesRelativeTrigger() && alarm->absoluteTriggerDate() == pin;
        // Only the first matching alarm is kept; a second one for the same date falls through and
        // is deleted as a duplicate.
        if (matches && !kept) {
            kept = true;
            // The kept alarm retains its first notification object, but what was scheduled for it
            // is withdrawn. Further notifications of the alarm are surplus and go.
            if (auto *first = dynamic_cast<KMAlarmNotification *>(anyOf(firings)))
                first->removeScheduledNotification();
            for (qsizetype i = 1; i < firings.size(); ++i) {
                removeFromMany(u"notifications", firings[i].get());
                ctx->deleteObject(firings[i].get());
            }
            continue;
        }
        for (const ObjectRef<> &n : firings) {
            // The scheduled notification is withdrawn through the object, so this has to come
            // before the object is deleted.
            if (auto *firing = dynamic_cast<KMAlarmNotification *>(n.get()))
                firing->removeScheduledNotification();
            removeFromMany(u"notifications", n.get());
            ctx->deleteObject(n.get());
        }
        ctx->deleteObject(a.get());
    }
    if (kept)
        return;
    ObjectRef<> alarm = ctx->insert(QStringLiteral("KMCalAlarm"));
    alarm->setValue(u"absoluteTriggerDate", QVariant::fromValue(*pin));
    alarm->setToOne(u"note", this);
    ObjectRef<> firing = ctx->insert(QStringLiteral("KMAlarmNotification"));
    firing->setToOne(u"parentAlarm", alarm.get());
    firing->setValue(u"dateToFire", QVariant::fromValue(*pin));
    firing->setToOne(u"note", this);
}

// Changes to these fields alone do not make a save update the sync records, as
// shouldUpdateSyncInfoRecordsOnSave shows.
QSet<QString> KMCalNote::setOfFieldsToIgnoreSync()
{
    return {QStringLiteral("notifications"), QStringLiteral("syncInfo"), QStringLiteral("occurrences"),
            QStringLiteral("extraDictionary"), QStringLiteral("contactActions"), QStringLiteral("iconString")};
}

ObjectList KMCalNote::syncAccountsToCreateRecordsForOnInsert() const
{
    const ManagedObject *cal = calendar();
    return cal ? cal->toMany(u"syncAccounts") : ObjectList{};
}

bool KMCalNote::shouldUpdateSyncInfoRecordsOnSave() const
{
    static const QSet<QString> ignored = setOfFieldsToIgnoreSync();
    return hasChangesNotIgnoredBySync(this, ignored);
}

void KMCalNote::moveSyncRecordsToTheNewCalendarsAccount(KMCalCalendarStore *store)
{
    ManagedObject *oldAccount = nullptr;
    // Stops at the first record whose account can hold notes. If none can, the account of the last
    // record remains.
    for (const ObjectRef<> &record : syncInfo()) {
        oldAccount = record->toOne(u"account");
        if (holdsNotes(oldAccount))
            break;
    }
    ManagedObject *newAccount = nullptr;
    if (const ManagedObject *cal = calendar())
        for (const ObjectRef<> &account : cal->toMany(u"syncAccounts"))
            if (holdsNotes(account.get())) {
                newAccount = account.get();
                break;
            }
    const auto idOf = [](const ManagedObject *o) { return o ? o->objectID() : km::ostore::ObjectID(); };
    // Accounts are compared by object ID, and two missing accounts count as equal, so nothing is
    // moved then.
    if (idOf(oldAccount) == idOf(newAccount))
        return;
    // The note leaves the old account before it joins the new one. An account on the store's
    // ignore list is left alone on either side, and without a new account only the removal takes
    // place.
    if (auto *old = dynamic_cast<KMSyncAccount *>(oldAccount); old && !isIgnored(store, old))
        old->removeSyncInfoForCalendarItemsAndTheirChildrenCreateDeleteItems({ObjectRef<>(this)}, true);
    if (auto *fresh = dynamic_cast<KMSyncAccount *>(newAccount); fresh && !isIgnored(store, fresh))
        fresh->addSyncInfoForCalendarItemsAndTheirChildren({ObjectRef<>(this)});
}

void KMCalNote::calendarStoreWillSave(KMCalCalendarStore *store)
{
    if (isDeleted())
        return;
    const QStringList changed = changedKeys();
    if (changed.contains(QStringLiteral("calendar")))
        moveSyncRecordsToTheNewCalendarsAccount(store);
    const ManagedObject *cal = calendar();
    // The note is a reminder only if it has a pinned date and the first sync account of its
    // calendar is a remote notes account.
    const bool reminder = dateToPinOnCalendar() && cal && isRemoteNotesAccount(anyOf(cal->toMany(u"syncAccounts")));
    // Written only when it differs, so that a save does not change a note needlessly. It must be
    // settled before _processLocalNotifications, which reads it.
    if (value(u"isDateToPinForTask").toBool() != reminder)
        setValue(u"isDateToPinForTask", reminder);
    if (changed.contains(QStringLiteral("dateToPinOnCalendar")) || changed.contains(QStringLiteral("title")))
        _processLocalNotifications();
}

void KMCalNote::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    setPrimitiveValue(u"createdDate", QVariant::fromValue(km::Date::now()));
    // A uid that is already there is kept.
    if (primitiveValue(u"uid").toString().isEmpty())
        setPrimitiveValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

void KMCalNote::willSave()
{
    ManagedObject::willSave();
    if (isDeleted())
        return;
    if (title().isEmpty())
        setPrimitiveValue(u"title", KMLocalizedString(QStringLiteral("New Note")));
    // The icon text is built anew only when one of these three keys changed; updateIconString does
    // it on demand.
    if (isKeyChanged(u"icon") || isKeyChanged(u"tags") || isKeyChanged(u"calendar"))
        setPrimitiveValue(u"iconString", _fullIconString());
}

void KMCalNote::prepareForDeletion()
{
    // A merge or migration removes objects without the user deleting anything, so the attachments
    // are not cleared and no deletion records are written then.
    if (!storeIsMergingOrMigrating(this)) {
        KMCalCalendarItemCommonMethods::deleteAllAttachmentsForItem(this);
        const KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
        QList<km::ostore::ObjectID> ignored;
        if (store && store->syncAccountsToIgnoreObjectIds())
            ignored = store->syncAccountsToIgnoreObjectIds()->values();
        // This has to happen before the base class goes on with the deletion, while the note's
        // relationships can still be read. Accounts on the ignore list get no record.
        createDeletedItemRecordsIgnoringSyncAccounts(ignored);
    }
    ManagedObject::prepareForDeletion();
}

// Pinned notes come before unpinned ones in both directions, since a missing date sorts last.
// Equal or doubly missing pinned dates pass the decision to the modification date, and then to the
// title.
int compareNotesForDisplay(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    const bool descending = isDescending(tag);
    if (const int r = compareDates(a, b, u"dateToPinOnCalendar", descending))
        return r;
    if (const int r = compareDates(a, b, u"lastModifiedDate", descending))
        return r;
    return compareTitles(a, b, descending);
}

int compareNotesByCreationDate(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    const bool descending = isDescending(tag);
    // Titles decide only when the creation dates are equal or both missing.
    if (const int r = compareDates(a, b, u"createdDate", descending))
        return r;
    return compareTitles(a, b, descending);
}
