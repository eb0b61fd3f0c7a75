/*
 * Holds four optional identifier lists and applies them in two ways: as fetch predicates for the
 * store, and as direct tests on snapshot objects already in memory. The public setters go through
 * setList and filterListDidChange, which keeps the two event lists exclusive and then, while auto
 * storage is on, writes the whole filter to the shared defaults and posts the notification.
 * Restoring and applying a saved filter switch auto storage off first, so that loading does not
 * write back or announce list by list. Decoding an archive fills the fields directly and bypasses
 * that path.
 */
#include "filters/KMViewFilter.h"

#include "intermediary/BXCalendar.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXTag.h"
#include "intermediary/BXTask.h"
#include "model/KMCalCalendar.h"
#include "model/KMTag.h"
#include "model/SavedFilter.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/OperationQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;
using km::pred::Predicate;

namespace {

// Encoder and decoder share these names. Renaming one makes the entries already stored read as if
// that list were absent, so the view would silently stop filtering by it.
const QString kIdentifierKey = QStringLiteral("identifier");
const QString kEventCalendarKey = QStringLiteral("eventCalendarFilter");
const QString kEventTagKey = QStringLiteral("eventTagFilter");
const QString kTaskTagKey = QStringLiteral("taskTagFilter");
const QString kNoteTagKey = QStringLiteral("noteTagFilter");
const QString kAlmanderIDClass = QStringLiteral("AlmanderID");

KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }

// Decides whether a setter changed anything. Order counts, so the same identifiers in another
// order are a change, and an absent list differs from an empty one because the first shows
// everything and the second nothing.
bool sameList(const KMViewFilter::IDList &a, const KMViewFilter::IDList &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i)
        if (!(a->at(i) == b->at(i)))
            return false;
    return true;
}

// An absent list becomes an invalid value, which decodedList reads back as absent. Identifiers
// without an archivable object are left out, but the list stays present even if that empties it.
QVariant archivedList(const KMViewFilter::IDList &ids)
{
    if (!ids)
        return {};
    QVariantList list;
    for (const AlmanderID &id : *ids)
        if (km::CodablePtr object = id.archivableObject())
            list << QVariant::fromValue(object);
    return list;
}

// An array of identifiers, or nothing; *refused when the value is something else.
KMViewFilter::IDList decodedList(km::KeyedUnarchiver &coder, const QString &key, bool *refused)
{
    if (!coder.containsValueForKey(key))
        return std::nullopt;
    const QVariant v = coder.decodeObjectOfClasses({km::coder::kArray, kAlmanderIDClass}, key);
    if (!v.isValid())
        return std::nullopt; // the archiver's null: an absent list
    // A value of the wrong type is reported through refused instead of passing as absent, because
    // an absent list would let every item through.
    if (v.metaType().id() != QMetaType::QVariantList) {
        *refused = true;
        return std::nullopt;
    }
    QList<AlmanderID> ids;
    for (const QVariant &element : v.toList()) {
        const AlmanderID id = element.metaType() == QMetaType::fromType<km::CodablePtr>()
                                  ? AlmanderID::fromArchivedObject(element.value<km::CodablePtr>())
                                  : AlmanderID();
        if (id.isNull()) { // a nested array, another value, or an identifier that does not parse
            *refused = true;
            return std::nullopt;
        }
        ids << id;
    }
    return ids;
}

// A stored value that is not a map reads as no filters, and the next saveToStorage replaces it
// with a proper map.
QVariantMap storedFilters()
{
    const QVariant stored = settings()->objectForKey(KMViewFilter::kStorageKey);
    return stored.metaType().id() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
}

} // namespace

// ---- construction -------------------------------------------------------------------------------

KMViewFilter::KMViewFilter(const QString &identifier, bool autoRestore) : m_identifier(identifier)
{
    // Restoring comes before auto storage is switched on; in the other order the lists just read
    // would be written back and announced.
    if (autoRestore)
        restoreFromStorage();
    m_enableAutoStorage = true;
}

// The constructor leaves auto storage on, so copyStateFrom saves and announces here. Lists absent
// in the other filter are no change to a new one, so copying a filter with no lists writes
// nothing.
std::unique_ptr<KMViewFilter> KMViewFilter::initWithCopy(const KMViewFilter &other, const QString &identifier)
{
    auto filter = std::make_unique<KMViewFilter>(identifier, false);
    filter->copyStateFrom(other);
    return filter;
}

// Goes through applySavedFilter, so the new filter is saved once, with one notice queued, however
// many lists the saved filter fills.
std::unique_ptr<KMViewFilter> KMViewFilter::initWithSavedFilter(const SavedFilter *saved, const QString &identifier)
{
    auto filter = std::make_unique<KMViewFilter>(identifier, false);
    filter->applySavedFilter(saved);
    return filter;
}

// With an empty identifier the restore returns at once, and saveToStorage returns early on each
// later change.
std::unique_ptr<KMViewFilter> KMViewFilter::copy() const
{
    auto filter = std::make_unique<KMViewFilter>(QString(), true);
    filter->copyStateFrom(*this);
    return filter;
}

// Works through a temporary filter that dies on return. The queued notice calls a static method
// and captures nothing, so it can run after the filter is gone.
void KMViewFilter::UpdateFilterWithIdentifierFromSavedFilter(const QString &identifier, const SavedFilter *saved)
{
    if (identifier.isEmpty())
        return;
    KMViewFilter filter(identifier, true);
    filter.applySavedFilter(saved);
}

// Posts no notification and leaves filters in memory untouched; such a filter stores its entry
// again at its next change.
void KMViewFilter::RemoveAllFiltersFromStorage() { settings()->removeObjectForKey(kStorageKey); }

// ---- lists and the change rule ------------------------------------------------------------------

KMViewFilter::IDList &KMViewFilter::list(List which)
{
    // NoteTags leaves the switch and shares the final return, so the method returns a reference on
    // every path.
    switch (which) {
    case List::EventCalendars:
        return m_eventCalendarIDs;
    case List::EventTags:
        return m_eventTagIDs;
    case List::TaskTags:
        return m_taskTagIDs;
    case List::NoteTags:
        break;
    }
    return m_noteTagIDs;
}

void KMViewFilter::setList(List which, const IDList &ids)
{
    // A copy, not a reference: the next line overwrites the list, and the old value is needed to
    // tell whether it changed.
    IDList previous = list(which);
    list(which) = ids;
    filterListDidChange(which, previous);
}

void KMViewFilter::setEventCalendarIDs(const IDList &ids) { setList(List::EventCalendars, ids); }
void KMViewFilter::setEventTagIDs(const IDList &ids) { setList(List::EventTags, ids); }
void KMViewFilter::setTaskTagIDs(const IDList &ids) { setList(List::TaskTags, ids); }
void KMViewFilter::setNoteTagIDs(const IDList &ids) { setList(List::NoteTags, ids); }

// Runs after the list has its new value. Example: calendars are set and tags are then given a
// value. Calendars become absent, and the nested call sees that change and saves the whole filter,
// new tags included. The return after it keeps this to one save and one notice.
void KMViewFilter::filterListDidChange(List which, const IDList &previous)
{
    // Giving one event list a value makes the other absent; that change stores and announces.
    if (which == List::EventCalendars || which == List::EventTags) {
        const List other = which == List::EventCalendars ? List::EventTags : List::EventCalendars;
        // Holds only if both lists are present, so making a list absent leaves the other alone. It
        // also ends the recursion, since the nested call finds its own list absent.
        if (list(which) && list(other)) {
            IDList otherPrevious = list(other);
            list(other) = std::nullopt;
            filterListDidChange(other, otherPrevious);
            return;
        }
    }
    if (sameList(previous, list(which)))
        return;
    // This check comes after the exclusivity rule, so the two event lists exclude each other even
    // while auto storage is off.
    if (!m_enableAutoStorage)
        return;
    saveToStorage();
    postChangedNotification();
}

// The notice carries the calendar store as sender and no filter identifier, so an observer cannot
// tell from it which view's filter changed. With the persistent store closed nothing is posted,
// though the change has been saved.
void KMViewFilter::postChangedNotification()
{
    if (!KMCalCalendarStore::persistentStoreIsOpen())
        return;
    km::NotificationCenter::defaultCenter().post(kChangedNotification, KMCalCalendarStore::defaultCalendarStore());
}

// Each list that differs is saved and announced separately. The order matters for a decoded
// filter, whose fields are filled without the exclusivity rule: if it holds both event lists, the
// tags are set second and win.
void KMViewFilter::copyStateFrom(const KMViewFilter &other)
{
    setEventCalendarIDs(other.m_eventCalendarIDs);
    setEventTagIDs(other.m_eventTagIDs);
    setTaskTagIDs(other.m_taskTagIDs);
    setNoteTagIDs(other.m_noteTagIDs);
}

// Each list that was present causes its own save and notice. The entry stays in storage with its
// lists absent; removeFromStorage is what deletes it.
void KMViewFilter::clearAll()
{
    setEventCalendarIDs(std::nullopt);
    setEventTagIDs(std::nullopt);
    setTaskTagIDs(std::nullopt);
    setNoteTagIDs(std::nullopt);
}

// ---- storage ------------------------------------------------------------------------------------

void KMViewFilter::saveToStorage() const
{
    if (m_identifier.isEmpty())
        return;
    // The map is read again for each save because it holds the entries of other identifiers too;
    // writing back a map kept from earlier would undo changes made to them since.
    QVariantMap filters = storedFilters();
    registerArchiveClass();
    filters.insert(m_identifier, km::KeyedArchiver::archivedData(*this));
    settings()->setObjectForKey(filters, kStorageKey);
}

void KMViewFilter::restoreFromStorage()
{
    // Left off on every return path. The constructor switches it on once the restore is over.
    m_enableAutoStorage = false;
    // Nothing is stored under the empty identifier; an entry there came from elsewhere.
    if (m_identifier.isEmpty())
        return;
    const QVariant entry = storedFilters().value(m_identifier);
    if (entry.metaType().id() != QMetaType::QByteArray)
        return;
    const std::shared_ptr<KMViewFilter> stored = unarchivedFromData(entry.toByteArray());
    if (!stored)
        return;
    copyStateFrom(*stored);
    // Auto storage is still off, so refreshed identifiers live only in memory until a later change
    // saves the filter.
    refreshEventKitCalendarIDs();
}

// Replaces identifiers of EventKit calendars whose stored object now has another object ID.
// Without this the list would keep pointing at the former object. Other entries, and the order of
// the list, stay as they were.
void KMViewFilter::refreshEventKitCalendarIDs()
{
    if (!m_eventCalendarIDs)
        return;
    const QList<AlmanderID> entries = *m_eventCalendarIDs;
    // Lists without such an identifier return here, before the calendar store is asked for.
    if (std::none_of(entries.begin(), entries.end(), [](const AlmanderID &id) { return id.isIDForEKObject(); }))
        return;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    QList<AlmanderID> rebuilt;
    bool refreshed = false;
    for (const AlmanderID &entry : entries) {
        if (!entry.isIDForEKObject() || !store) {
            rebuilt << entry;
            continue;
        }
        // Starts as the old entry, so an identifier that finds no object, or one that is not a
        // calendar, is kept and not dropped. The value is read right after the fetch call, so the
        // block has to run before that call returns.
        AlmanderID replacement = entry;
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            store, entry, [&](ManagedObject *object, KMCalCalendarStore *) {
                if (!dynamic_cast<KMCalCalendar *>(object) || object->objectID() == entry.managedObjectID())
                    return;
                replacement = AlmanderID::AlmanderIDFromObject(object);
                refreshed = true;
            });
        rebuilt << replacement;
    }
    if (refreshed)
        setEventCalendarIDs(rebuilt);
}

// Deletes only the stored entry. The lists in memory stay, nothing is announced, and the next
// change saved under this identifier creates the entry anew.
void KMViewFilter::removeFromStorage()
{
    QVariantMap filters = storedFilters();
    if (!filters.contains(m_identifier))
        return;
    filters.remove(m_identifier);
    settings()->setObjectForKey(filters, kStorageKey);
}

void KMViewFilter::applySavedFilter(const SavedFilter *saved)
{
    // Auto storage is off while the four lists are set, so the change is saved and announced once
    // and not up to four times. If it was already off, the method does neither.
    const bool wasOn = m_enableAutoStorage;
    m_enableAutoStorage = false;
    auto idsOf = [saved](const char16_t *key) -> IDList {
        if (!saved)
            return std::nullopt;
        QList<AlmanderID> ids;
        for (const ObjectRef<> &member : saved->toMany(key))
            if (AlmanderID id = AlmanderID::AlmanderIDFromObject(member.get()))
                ids << id;
        // An empty relation becomes an absent list, not an empty one: a saved filter with no task
        // tags shows all tasks, whereas an empty list would hide them all. The same holds when no
        // member yields an identifier, or when there is no saved filter.
        return ids.isEmpty() ? IDList() : IDList(ids);
    };
    // Calendars go first, so if the saved filter names both calendars and event tags, setting the
    // tags clears the calendars and the tags apply.
    setEventCalendarIDs(idsOf(u"eventCalendars"));
    setEventTagIDs(idsOf(u"eventTags"));
    setTaskTagIDs(idsOf(u"taskTags"));
    setNoteTagIDs(idsOf(u"noteTags"));
    if (!wasOn)
        return;
    m_enableAutoStorage = true;
    // Saves even when the lists equal the former ones, since the comparison in filterListDidChange
    // does not decide here.
    saveToStorage();
    // Announced after the call returns; the database is checked when the notice goes out.
    km::OperationQueue::mainQueue().addOperation(km::BlockOperation::create([] { postChangedNotification(); }));
}

// ---- coding -------------------------------------------------------------------------------------

void KMViewFilter::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(m_identifier, kIdentifierKey);
    coder.encodeObject(archivedList(m_eventCalendarIDs), kEventCalendarKey);
    coder.encodeObject(archivedList(m_eventTagIDs), kEventTagKey);
    coder.encodeObject(archivedList(m_taskTagIDs), kTaskTagKey);
    coder.encodeObject(archivedList(m_noteTagIDs), kNoteTagKey);
}

// Has to run before an archive of this class is decoded. The static initialiser does the work on
// the first call, and later calls cost nothing.
void KMViewFilter::registerArchiveClass()
{
    static const bool registered = [] {
        AlmanderID::registerArchiveClass();
        km::KeyedUnarchiver::registerClass(kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
            const QVariant identifier = coder.decodeObjectOfClasses({km::coder::kString}, kIdentifierKey);
            // Never restored here: an entry could name itself and decode forever.
            auto filter = std::make_shared<KMViewFilter>(
                identifier.metaType().id() == QMetaType::QString ? identifier.toString() : QString(), false);
            filter->m_enableAutoStorage = false;
            bool refused = false;
            // The fields are assigned directly, so decoding neither saves nor announces, nor does
            // it clear one event list when the archive holds both. copyStateFrom settles that when
            // the lists are taken over.
            filter->m_eventCalendarIDs = decodedList(coder, kEventCalendarKey, &refused);
            filter->m_eventTagIDs = decodedList(coder, kEventTagKey, &refused);
            filter->m_taskTagIDs = decodedList(coder, kTaskTagKey, &refused);
            filter->m_noteTagIDs = decodedList(coder, kNoteTagKey, &refused);
            // One refused list rejects the whole archive. Keeping the rest would turn the bad list
            // into an absent one and show items the filter was meant to hide.
            if (refused || !coder.error().isNull())
                return nullptr;
            filter->m_enableAutoStorage = true;
            return filter;
        });
        return true;
    }();
    (void)registered;
}

std::shared_ptr<KMViewFilter> KMViewFilter::unarchivedFromData(const QByteArray &data)
{
    // The size is checked before decoding starts. The bound is inclusive: 262144 bytes are still
    // read, 262145 are not.
    if (data.size() > kMaximumArchiveSize)
        return nullptr;
    registerArchiveClass();
    km::KeyedCoderLimits limits;
    limits.maximumBytes = kMaximumArchiveSize;
    limits.maximumDepth = 4; // root object, its lists, their identifiers
    return km::KeyedUnarchiver::unarchivedObjectOfClass<KMViewFilter>(data, {kArchiveClassName}, nullptr, limits);
}

// ---- predicates ---------------------------------------------------------------------------------

km::pred::Predicate KMViewFilter::calendarPredicate(const QList<AlmanderID> &ids, KMCalCalendarStore *store) const
{
    // Identifiers that no longer lead to a calendar are skipped. If none is left, or there is no
    // store, the predicate tests against an empty list and matches nothing; a null predicate would
    // mean no narrowing.
    QVariantList calendars;
    if (store)
        KMCalCalendarStoreLookups::fetchObjectsWithIDsAndPerformBlock(
            store, ids, [&](ManagedObject *object, KMCalCalendarStore *, bool &) {
                if (dynamic_cast<KMCalCalendar *>(object))
                    calendars << QVariant::fromValue(ObjectRef<>(object));
            });
    return Predicate::parse(u"calendar IN %@", {QVariant(calendars)});
}

// The special no-tag object stands for items without tags, so it cannot be looked up in an item's
// tags and becomes a count test. Tags A and B give the ANY test, no-tag alone gives the count
// test, and no-tag with A gives either of the two. An empty list matches nothing.
km::pred::Predicate KMViewFilter::tagPredicate(const QList<AlmanderID> &ids, KMCalCalendarStore *store) const
{
    QVariantList tags;
    bool hasNoTag = false;
    // Counts the tags found, not the identifiers asked for: no-tag plus an identifier that finds
    // nothing still counts 1 and gives the plain count test.
    int collected = 0;
    if (store)
        KMCalCalendarStoreLookups::fetchObjectsWithIDsAndPerformBlock(
            store, ids, [&](ManagedObject *object, KMCalCalendarStore *, bool &) {
                auto *tag = dynamic_cast<KMTag *>(object);
                if (!tag)
                    return;
                ++collected;
                if (tag->isNoTag())
                    hasNoTag = true;
                else
                    tags << QVariant::fromValue(ObjectRef<>(object));
            });
    const Predicate untagged = Predicate::parse(u"tags.@count == 0");
    if (collected == 1 && hasNoTag)
        return untagged;
    const Predicate tagged = Predicate::parse(u"ANY tags IN %@", {QVariant(tags)});
    return hasNoTag ? Predicate::orOf({tagged, untagged}) : tagged;
}

// Calendars are asked first, so they decide if both event lists should be present. An empty list
// still gives a predicate, one that matches nothing.
km::pred::Predicate KMViewFilter::eventFetchPredicateUsingStore(KMCalCalendarStore *store) const
{
    if (m_eventCalendarIDs)
        return calendarPredicate(*m_eventCalendarIDs, store);
    if (m_eventTagIDs)
        return tagPredicate(*m_eventTagIDs, store);
    return {};
}

km::pred::Predicate KMViewFilter::taskFetchPredicateUsingStore(KMCalCalendarStore *store) const
{
    return m_taskTagIDs ? tagPredicate(*m_taskTagIDs, store) : Predicate();
}

km::pred::Predicate KMViewFilter::noteFetchPredicateUsingStore(KMCalCalendarStore *store) const
{
    return m_noteTagIDs ? tagPredicate(*m_noteTagIDs, store) : Predicate();
}

// ---- snapshot filters ---------------------------------------------------------------------------

AlmanderID KMViewFilter::noTagIdentifier()
{
    // Without a store or a no-tag object the result is a null identifier, which listHolds refuses,
    // so untagged items then fail a tag filter.
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    KMTag *noTag = store ? KMTag::NoTagUsingStore(store) : nullptr;
    return noTag ? AlmanderID::AlmanderIDFromObject(noTag) : AlmanderID();
}

namespace {

// An object of another kind gives an empty set, which matchesTags treats like an untagged item.
BXCalendarItem::TagSet tagsOfItem(const BXIntermediaryObject *item)
{
    if (const auto *calendarItem = dynamic_cast<const BXCalendarItem *>(item))
        return calendarItem->tags();
    if (const auto *note = dynamic_cast<const BXNote *>(item))
        return note->tags();
    return {};
}

// A null identifier is never held. Without this test a missing no-tag identifier could match a
// null entry in the list.
bool listHolds(const QList<AlmanderID> &ids, const AlmanderID &id)
{
    return !id.isNull() && std::any_of(ids.begin(), ids.end(), [&](const AlmanderID &x) { return x == id; });
}

} // namespace

// The in-memory counterpart of tagPredicate: one listed tag is enough, and an item without tags
// passes only if the no-tag identifier is listed. Changes to one should be matched in the other,
// or fetched and snapshot items will differ.
bool KMViewFilter::matchesTags(const BXIntermediaryObject *item, const QList<AlmanderID> &ids,
                               const AlmanderID &noTag) const
{
    const BXCalendarItem::TagSet tags = tagsOfItem(item);
    if (tags.isEmpty())
        return listHolds(ids, noTag);
    return std::any_of(tags.begin(), tags.end(),
                       [&](const std::shared_ptr<BXTag> &tag) { return tag && listHolds(ids, tag->almanderID()); });
}

// The template is defined in this source file, so it can be used only from here. Null items are
// dropped, whereas the callers return their input untouched when no list is present.
template <class T>
QList<std::shared_ptr<T>> KMViewFilter::itemsMatchingTags(const QList<std::shared_ptr<T>> &items,
                                                          const QList<AlmanderID> &ids) const
{
    // Looked up once for the whole pass, since it goes to the store and is the same for all items.
    const AlmanderID noTag = noTagIdentifier();
    QList<std::shared_ptr<T>> out;
    for (const auto &item : items)
        if (item && matchesTags(item.get(), ids, noTag))
            out << item;
    return out;
}

QList<std::shared_ptr<BXEvent>> KMViewFilter::filterWithBxEvents(const QList<std::shared_ptr<BXEvent>> &events) const
{
    if (m_eventCalendarIDs) {
        QList<std::shared_ptr<BXEvent>> out;
        for (const auto &event : events) {
            // An event without a calendar, or whose calendar has a null identifier, is dropped
            // while a calendar list is present.
            const std::shared_ptr<BXCalendar> calendar = event ? event->calendar() : nullptr;
            if (calendar && listHolds(*m_eventCalendarIDs, calendar->almanderID()))
                out << event;
        }
        return out;
    }
    if (m_eventTagIDs)
        return itemsMatchingTags(events, *m_eventTagIDs);
    return events;
}

QList<std::shared_ptr<BXTask>> KMViewFilter::filterWithBxTasks(const QList<std::shared_ptr<BXTask>> &tasks) const
{
    return m_taskTagIDs ? itemsMatchingTags(tasks, *m_taskTagIDs) : tasks;
}

QList<std::shared_ptr<BXNote>> KMViewFilter::filterWithBxNotes(const QList<std::shared_ptr<BXNote>> &notes) const
{
    return m_noteTagIDs ? itemsMatchingTags(notes, *m_noteTagIDs) : notes;
}

// Judges one object by the list of its own kind; a task passes if only the note list is present.
// Objects that are not events, tasks or notes pass.
bool KMViewFilter::evaluateWithBxObject(const BXIntermediaryObject *object) const
{
    if (!isActive())
        return true;
    if (const auto *event = dynamic_cast<const BXEvent *>(object)) {
        const std::shared_ptr<BXCalendar> calendar = event->calendar();
        // An event whose calendar is missing or has no identifier cannot be judged by calendar and
        // goes on to the tag test, which it passes if no tag list is present.
        if (m_eventCalendarIDs && calendar && !calendar->almanderID().isNull())
            return listHolds(*m_eventCalendarIDs, calendar->almanderID());
        return !m_eventTagIDs || matchesTags(event, *m_eventTagIDs, noTagIdentifier());
    }
    if (const auto *task = dynamic_cast<const BXTask *>(object))
        return !m_taskTagIDs || matchesTags(task, *m_taskTagIDs, noTagIdentifier());
    if (const auto *note = dynamic_cast<const BXNote *>(object))
        return !m_noteTagIDs || matchesTags(note, *m_noteTagIDs, noTagIdentifier());
    return true;
}

QList<km::store::BXObjectPtr> KMViewFilter::filterWithObjects(const QList<km::store::BXObjectPtr> &objects) const
{
    // Gives null for anything but an event, a task or a note, including a null pointer, as
    // dynamic_cast passes null through.
    auto itemOf = [](const km::store::BXObjectPtr &o) -> const BXIntermediaryObject * {
        const auto *item = dynamic_cast<const BXIntermediaryObject *>(o.get());
        return dynamic_cast<const BXEvent *>(item) || dynamic_cast<const BXTask *>(item) ||
                       dynamic_cast<const BXNote *>(item)
                   ? item
                   : nullptr;
    };
    QList<km::store::BXObjectPtr> out;
    const bool active = isActive();
    for (const auto &object : objects) {
        const BXIntermediaryObject *item = itemOf(object);
        // With no list present only events, tasks and notes are kept. With one present, objects of
        // other kinds are kept as well, and those three must match.
        if (!active) {
            if (item)
                out << object;
        } else if (!item || evaluateWithBxObject(item)) {
            out << object;
        }
    }
    return out;
}

QString KMViewFilter::description() const
{
    // Reads the size without a test, so it may be called only for a list that is present. Two
    // calendars give "<2 Calendars Selected>".
    auto part = [](const IDList &ids, const QString &what) {
        return QStringLiteral("<%1 %2 Selected>").arg(ids->size()).arg(what);
    };
    const QString notActive = QStringLiteral("Not Active");
    const QString events = m_eventCalendarIDs ? part(m_eventCalendarIDs, QStringLiteral("Calendars"))
                           : m_eventTagIDs    ? part(m_eventTagIDs, QStringLiteral("Tags"))
                                              : notActive;
    const QString tasks = m_taskTagIDs ? part(m_taskTagIDs, QStringLiteral("Tags")) : notActive;
    const QString notes = m_noteTagIDs ? part(m_noteTagIDs, QStringLiteral("Tags")) : notActive;
    return QStringLiteral("KMViewFilter - Event Filter: %1, Task Filter: %2, Note Filter: %3>").arg(events, tasks, notes);
}
