/*
 * Checks a view filter from its setters through storage to its results. The fixture saves three
 * calendars and three tags and counts change notices, so a test can tell a real change from a
 * repeated one. Filters are written to the shared settings as archives keyed by identifier, then
 * restored by constructing a filter with the same identifier and true. Later tests feed damaged
 * entries into that path, compare the fetch predicates built for the store, and run the same lists
 * over in-memory objects. Throughout, an absent list means no restriction, while an empty list is
 * active and matches nothing.
 */
#include "filters/KMViewFilter.h"

#include "intermediary/BXCalendar.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXSmartFilter.h"
#include "intermediary/BXTag.h"
#include "intermediary/BXTask.h"
#include "model/KMTag.h"
#include "model/SavedFilter.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/NotificationCenter.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "settings/SuiteFile.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

using km::ostore::ObjectRef;
using km::pred::Predicate;
using IDs = QList<AlmanderID>;

namespace {

class ViewFilterTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        store(); // the database is open: changes are announced
        // The null sender observes every sender, so the handler itself checks that the notice came
        // from the store.
        token = km::NotificationCenter::defaultCenter().observe(KMViewFilter::kChangedNotification, nullptr,
                                                                [this](const km::Notification &n) {
                                                                    ++notices;
                                                                    EXPECT_EQ(n.sender, store());
                                                                });
        for (int i = 0; i < 3; ++i) {
            calendars << insert("KMCalCalendar", QStringLiteral("Calendar %1").arg(i));
            tags << insert("KMTag", QStringLiteral("Tag %1").arg(i));
        }
        // Fetched before the save, so the save also covers the tag if this call had to insert it.
        noTag = KMTag::NoTagUsingStore(store());
        EXPECT_TRUE(store()->saveChanges().isNull());
    }
    void TearDown() override
    {
        // The observer's lambda holds this fixture, so it goes before the base class tears down
        // and could trigger further notices.
        km::NotificationCenter::defaultCenter().removeObserver(token);
        StoreTest::TearDown();
    }
    // Leaves the object unsaved; SetUp saves once after all its inserts.
    km::ostore::ManagedObject *insert(const char *entity, const QString &title)
    {
        auto *o = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QString::fromLatin1(entity));
        o->setValue(u"title", title);
        return o;
    }
    static AlmanderID id(const km::ostore::ManagedObject *o) { return AlmanderID::AlmanderIDFromObject(o); }
    // Keeps the order of the indexes, which matters because filters compare lists in order: {2, 0}
    // gives Calendar 2, then Calendar 0.
    IDs calendarIDs(std::initializer_list<int> which) const
    {
        IDs ids;
        for (int i : which)
            ids << id(calendars[i]);
        return ids;
    }
    IDs tagIDs(std::initializer_list<int> which) const
    {
        IDs ids;
        for (int i : which)
            ids << id(tags[i]);
        return ids;
    }
    // The whole dictionary of stored filters: filter identifier to archive bytes. Being a
    // QVariantMap, it returns its keys sorted.
    static QVariantMap stored()
    {
        return KMDefaultKeys::sharedGroupDefaults()->dictionaryForKey(KMViewFilter::kStorageKey);
    }
    // Writes the stored filters as another program would: into the settings file, then reloaded.
    static void writeFromOutside(const QVariant &value)
    {
        auto *settings = KMDefaultKeys::sharedGroupDefaults();
        // Goes to the container directly, so the settings object does not learn of the value until
        // the reload below.
        ASSERT_TRUE(settings->sharedContainer().update(
            [&](QVariantMap &all) { all.insert(KMViewFilter::kStorageKey, value); }));
        settings->reloadSettings();
    }
    // Predicates compare against store objects, not identifiers, so expected arguments are wrapped
    // this way.
    static QVariant objectValue(const ObjectRef<> &o) { return QVariant::fromValue(o); }

    QList<km::ostore::ManagedObject *> calendars, tags;
    KMTag *noTag = nullptr;
    int notices = 0;
    km::NotificationCenter::Token token = 0;
};

// The change rule: the event lists exclude each other with one store and one notice; equal lists
// change nothing, reordered ones do; a filter without identifier announces but never stores; with
// the database closed a change is stored but not announced.
TEST_F(ViewFilterTest, ChangeRuleStoresAndAnnouncesOncePerRealChange)
{
    // With false the filter starts empty; true would restore the entry stored under the
    // identifier.
    KMViewFilter filter(QStringLiteral("today"), false);
    filter.setEventTagIDs(tagIDs({0}));
    EXPECT_EQ(notices, 1);
    // Setting calendars also clears the tag list set above, yet the count rises only from 1 to 2:
    // both effects share one notice.
    filter.setEventCalendarIDs(calendarIDs({0, 1}));
    EXPECT_EQ(notices, 2);
    EXPECT_FALSE(filter.eventTagIDs());
    EXPECT_EQ(filter.eventCalendarIDs(), calendarIDs({0, 1}));
    const QVariant entry = stored().value(QStringLiteral("today"));
    filter.setEventCalendarIDs(calendarIDs({0, 1}));
    EXPECT_EQ(notices, 2);
    filter.setEventCalendarIDs(calendarIDs({1, 0}));
    EXPECT_EQ(notices, 3);
    EXPECT_NE(stored().value(QStringLiteral("today")), entry);
    // Going from no list to an empty one is a real change: the task filter becomes active although
    // it names no tag.
    filter.setTaskTagIDs(IDs{});
    EXPECT_EQ(notices, 4);
    EXPECT_TRUE(filter.isTaskFilterActive());

    KMViewFilter unnamed(QString(), false);
    unnamed.setNoteTagIDs(tagIDs({2}));
    EXPECT_EQ(notices, 5);
    EXPECT_EQ(stored().keys(), QStringList{"today"});

    // Closed (a backup or restore): stored, not announced.
    const IDs later = tagIDs({1});
    // Kept as text because the store is closed and opened again before the comparison.
    const QString laterText = later.first().stringValue();
    KMCalCalendarStore::closePersistentStore();
    filter.setNoteTagIDs(later);
    EXPECT_EQ(notices, 5);
    KMCalCalendarStore::resetForTesting(); // lets the fixture open the database again
    store();
    // Reads back what was written while the database was closed; the missing notice did not mean a
    // missing store.
    auto restored = std::make_unique<KMViewFilter>(QStringLiteral("today"), true);
    ASSERT_TRUE(restored->noteTagIDs());
    ASSERT_EQ(restored->noteTagIDs()->size(), 1);
    EXPECT_EQ(restored->noteTagIDs()->first().stringValue(), laterText);
}

// Stored and restored through the settings file: the five keys of the archive class, copies,
// saved filters, removal of one entry, and the store's reset removing them all.
TEST_F(ViewFilterTest, StoredFiltersRestoreCopyAndReset)
{
    {
        // The inner scope destroys this filter, so everything checked afterwards comes from the
        // settings. Its two changes account for the two notices expected below.
        KMViewFilter filter(QStringLiteral("sidebar"), false);
        filter.setEventCalendarIDs(calendarIDs({2, 0}));
        filter.setTaskTagIDs(tagIDs({1}));
    }
    const QByteArray archive = stored().value(QStringLiteral("sidebar")).toByteArray();
    // Unwraps two layers: the outer tag holds a map, whose $root is a tagged object with the class
    // name under $c and the filter's fields beside it.
    const QCborMap object = QCborValue::fromCbor(archive).taggedValue().toMap().value(QStringLiteral("$root"))
                                .taggedValue().toMap();
    EXPECT_EQ(object.value(QStringLiteral("$c")).toString(), QStringLiteral("Almander_Helper.KMViewFilter"));
    EXPECT_EQ(object.value(QStringLiteral("identifier")).toString(), QStringLiteral("sidebar"));
    EXPECT_EQ(object.value(QStringLiteral("eventCalendarFilter")).toArray().size(), 2);
    EXPECT_TRUE(object.value(QStringLiteral("taskTagFilter")).isArray());
    EXPECT_FALSE(object.value(QStringLiteral("eventTagFilter")).isArray());

    // Makes the next filter restore from the settings file instead of values still held in memory.
    KMDefaultKeys::sharedGroupDefaults()->reloadSettings();
    KMViewFilter restored(QStringLiteral("sidebar"), true);
    EXPECT_EQ(notices, 2); // restoring announces nothing
    EXPECT_EQ(restored.eventCalendarIDs(), calendarIDs({2, 0}));
    EXPECT_EQ(restored.taskTagIDs(), tagIDs({1}));
    EXPECT_FALSE(restored.eventTagIDs() || restored.noteTagIDs());

    // A copy has no identifier, so its two lists are announced but add no stored entry; only the
    // named copy below does.
    const std::unique_ptr<KMViewFilter> copy = restored.copy();
    EXPECT_TRUE(copy->identifier().isEmpty());
    EXPECT_EQ(copy->eventCalendarIDs(), restored.eventCalendarIDs());
    const std::unique_ptr<KMViewFilter> other = KMViewFilter::initWithCopy(restored, QStringLiteral("other"));
    EXPECT_EQ(notices, 2 + 2 + 2); // the copy's two lists, then the named copy's two
    EXPECT_EQ(stored().keys(), (QStringList{"other", "sidebar"}));

    // Saved filters: an empty calendar set stays absent; tags displace the calendars.
    ObjectRef<> saved = store()->managedObjectContext()->insert(QStringLiteral("SavedFilter"));
    // Both kinds of event list are set on the saved filter, so the checks show which one wins: the
    // tags stay and the calendars end up absent.
    saved->setToMany(u"eventCalendars", {ObjectRef<>(calendars[0])});
    saved->setToMany(u"eventTags", {ObjectRef<>(tags[0])});
    const std::unique_ptr<KMViewFilter> fromSaved = KMViewFilter::initWithSavedFilter(
        dynamic_cast<SavedFilter *>(saved.get()), QStringLiteral("saved"));
    EXPECT_FALSE(fromSaved->eventCalendarIDs());
    EXPECT_EQ(fromSaved->eventTagIDs(), tagIDs({0}));
    EXPECT_FALSE(fromSaved->taskTagIDs());
    KMViewFilter::UpdateFilterWithIdentifierFromSavedFilter(QString(), dynamic_cast<SavedFilter *>(saved.get()));
    EXPECT_FALSE(stored().contains(QString()));
    // Read after the update has returned. A notice posted during the call would already be counted
    // here, and the check for one more after draining the queue would fail.
    const int before = notices;
    StoreTest::drainMainQueue(); // the saved filter's notice comes after the call
    EXPECT_EQ(notices, before + 1);

    other->removeFromStorage();
    EXPECT_EQ(stored().keys(), (QStringList{"saved", "sidebar"}));
    // Removes the storage key itself, not just its entries, so the lookup below finds no value
    // rather than an empty dictionary.
    store()->clearAllViewFilters();
    EXPECT_FALSE(KMDefaultKeys::sharedGroupDefaults()->objectForKey(KMViewFilter::kStorageKey).isValid());
    EXPECT_FALSE(KMViewFilter(QStringLiteral("sidebar"), true).isActive());
}

// Entries other programs wrote restore nothing unless they are bounded archives of this class with
// arrays of identifiers; the next change of the filter then writes a sound dictionary.
TEST_F(ViewFilterTest, HostileStoredEntriesRestoreNothing)
{
    KMViewFilter::registerArchiveClass();
    // Builds an archive by hand in the layout the class writes, so that a case can change one
    // thing, here the class name, and keep the rest well formed.
    auto archiveOf = [](const QVariantMap &keys, const QString &cls = KMViewFilter::kArchiveClassName) {
        QCborMap object;
        object.insert(QStringLiteral("$c"), cls);
        for (auto it = keys.begin(); it != keys.end(); ++it)
            object.insert(it.key(), QCborValue::fromVariant(it.value()));
        QCborMap top;
        top.insert(QStringLiteral("$archive"), 1);
        top.insert(QStringLiteral("$root"), QCborValue(QCborTag(40101), object));
        return QCborValue(QCborKnownTags::Signature, top).toCbor();
    };
    auto validArchive = [&] {
        // The empty identifier keeps this filter out of the settings. The sound entry still
        // restores under "f", so the dictionary key, not the archived identifier, selects the
        // entry.
        KMViewFilter f(QString(), false);
        f.setTaskTagIDs(tagIDs({0}));
        QByteArray bytes = km::KeyedArchiver::archivedData(f);
        return bytes;
    };
    auto idObject = [](const QString &text) {
        QCborMap o;
        o.insert(QStringLiteral("$c"), QStringLiteral("AlmanderID"));
        o.insert(AlmanderID::kCoderKey, text);
        return QCborValue(QCborTag(40101), o);
    };
    // Keeps the class name and envelope correct and varies only taskTagFilter, so a rejection is
    // due to the list's contents: [[id]], a bare string, or an identifier that does not parse.
    auto withList = [&](const QCborValue &list) {
        QCborMap object;
        object.insert(QStringLiteral("$c"), KMViewFilter::kArchiveClassName);
        object.insert(QStringLiteral("identifier"), QStringLiteral("f"));
        object.insert(QStringLiteral("taskTagFilter"), list);
        QCborMap top;
        top.insert(QStringLiteral("$archive"), 1);
        top.insert(QStringLiteral("$root"), QCborValue(QCborTag(40101), object));
        return QCborValue(QCborKnownTags::Signature, top).toCbor();
    };
    const QString good = id(tags[0]).stringValue();
    // Only the first case restores. The others go wrong at different depths: the value under the
    // storage key, the entry's type, its class, its list, or its size. The 10 MB case starts with
    // a valid archive and adds 10,485,760 further bytes.
    const struct {
        const char *name;
        QVariant value;
        bool restores;
    } cases[] = {
        {"sound entry", QVariantMap{{"f", validArchive()}}, true},
        {"no dictionary", QVariantList{validArchive()}, false},
        {"entry not data", QVariantMap{{"f", QStringLiteral("text")}}, false},
        {"foreign class", QVariantMap{{"f", archiveOf({{"identifier", "f"}}, QStringLiteral("BXTask"))}}, false},
        {"nested arrays", QVariantMap{{"f", withList(QCborArray{QCborValue(QCborArray{idObject(good)})})}}, false},
        {"string in list", QVariantMap{{"f", withList(QCborArray{good})}}, false},
        {"identifier does not parse", QVariantMap{{"f", withList(QCborArray{idObject(QStringLiteral("Z:::x"))})}}, false},
        {"10 MB", QVariantMap{{"f", validArchive() + QByteArray(10 * 1024 * 1024, 'x')}}, false},
        {"just over the bound", QVariantMap{{"f", QByteArray(KMViewFilter::kMaximumArchiveSize + 1, '\0')}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFromOutside(c.value);
        KMViewFilter filter(QStringLiteral("f"), true);
        EXPECT_EQ(filter.isActive(), c.restores);
        if (c.restores) {
            EXPECT_EQ(filter.taskTagIDs(), tagIDs({0}));
        }
        // A change must also repair the storage. In the "no dictionary" case the stored array has
        // to give way to a dictionary holding "f".
        filter.setNoteTagIDs(tagIDs({2}));
        // Read as a raw value so that its type can be checked before it is used as a map.
        const QVariant now = KMDefaultKeys::sharedGroupDefaults()->objectForKey(KMViewFilter::kStorageKey);
        ASSERT_EQ(now.metaType().id(), QMetaType::QVariantMap);
        EXPECT_TRUE(KMViewFilter::unarchivedFromData(now.toMap().value(QStringLiteral("f")).toByteArray()));
    }
}

// Fetch predicates: calendars and tags resolved in the store; "No Tag" means untagged; identifiers
// that resolve to nothing drop out; an empty list matches nothing.
TEST_F(ViewFilterTest, FetchPredicates)
{
    KMViewFilter filter(QString(), false);
    // No list gives a null predicate, which differs from the empty list below: that one gives
    // "calendar IN" an empty array and matches nothing.
    EXPECT_TRUE(filter.eventFetchPredicateUsingStore(store()).isNull());
    // The second identifier belongs to a tag, so it resolves to no calendar and drops out, leaving
    // Calendar 1 alone.
    filter.setEventCalendarIDs(calendarIDs({1}) + IDs{id(tags[0])});
    EXPECT_EQ(filter.eventFetchPredicateUsingStore(store()),
              Predicate::parse(u"calendar IN %@", {QVariant(QVariantList{objectValue(ObjectRef<>(calendars[1]))})}));
    filter.setEventCalendarIDs(IDs{});
    EXPECT_EQ(filter.eventFetchPredicateUsingStore(store()), Predicate::parse(u"calendar IN %@", {QVariant(QVariantList{})}));

    const Predicate untagged = Predicate::parse(u"tags.@count == 0");
    filter.setTaskTagIDs(IDs{id(noTag)});
    EXPECT_EQ(filter.taskFetchPredicateUsingStore(store()), untagged);
    // "No Tag" never appears among the tags to match. It becomes a separate count test joined by
    // OR, so a task passes with Tag 0 or with no tags at all.
    filter.setTaskTagIDs(tagIDs({0}) + IDs{id(noTag)});
    EXPECT_EQ(filter.taskFetchPredicateUsingStore(store()),
              Predicate::orOf({Predicate::parse(u"ANY tags IN %@", {QVariant(QVariantList{objectValue(ObjectRef<>(tags[0]))})}),
                               untagged}));
    filter.setEventTagIDs(tagIDs({2}));
    EXPECT_FALSE(filter.eventCalendarIDs());
    EXPECT_EQ(filter.eventFetchPredicateUsingStore(store()),
              Predicate::parse(u"ANY tags IN %@", {QVariant(QVariantList{objectValue(ObjectRef<>(tags[2]))})}));
    // Event and task lists are set at this point, but each kind has its own predicate, so notes
    // stay unrestricted.
    EXPECT_TRUE(filter.noteFetchPredicateUsingStore(store()).isNull());
}

// Snapshot filters keep the input order; a calendar filter drops events without a calendar, while
// evaluateWithBxObject lets them pass; with no list, only items pass filterWithObjects.
TEST_F(ViewFilterTest, SnapshotFiltersAndDescription)
{
    // A negative calendar index builds an event without a calendar; an empty index list builds an
    // untagged one.
    auto event = [&](int calendar, QList<int> tagIndexes) {
        auto e = BXIntermediaryObject::init<BXEvent>();
        if (calendar >= 0)
            e->setCalendar(BXCalendar::initWithKMCalCalendar(calendars[calendar]));
        BXCalendarItem::TagSet set;
        for (int t : tagIndexes)
            set << BXTag::initWithKMTag(tags[t]);
        e->setTags(set);
        return e;
    };
    // By position: 0 is in Calendar 0 with Tag 0, 1 has neither calendar nor tag, 2 is in Calendar
    // 1 with Tag 1, 3 is in Calendar 0 untagged. The expectations below refer to these positions.
    const QList<std::shared_ptr<BXEvent>> events{event(0, {0}), event(-1, {}), event(1, {1}), event(0, {})};
    KMViewFilter filter(QString(), false);
    EXPECT_EQ(filter.description(),
              QStringLiteral("KMViewFilter - Event Filter: Not Active, Task Filter: Not Active, Note Filter: Not Active>"));
    EXPECT_EQ(filter.filterWithBxEvents(events), events);

    filter.setEventCalendarIDs(calendarIDs({0}));
    EXPECT_EQ(filter.filterWithBxEvents(events), (QList<std::shared_ptr<BXEvent>>{events[0], events[3]}));
    EXPECT_TRUE(filter.evaluateWithBxObject(events[1].get()));
    EXPECT_FALSE(filter.evaluateWithBxObject(events[2].get()));
    // Event 2 matches by Tag 1, events 1 and 3 by being untagged. Event 1 returns because the tag
    // list has displaced the calendar list that dropped it.
    filter.setEventTagIDs(tagIDs({1}) + IDs{id(noTag)});
    EXPECT_EQ(filter.filterWithBxEvents(events), (QList<std::shared_ptr<BXEvent>>{events[1], events[2], events[3]}));
    filter.setEventTagIDs(IDs{});
    EXPECT_TRUE(filter.filterWithBxEvents(events).isEmpty());

    auto task = BXIntermediaryObject::init<BXTask>();
    auto note = BXIntermediaryObject::init<BXNote>();
    auto smart = BXIntermediaryObject::init<BXSmartFilter>();
    const QList<km::store::BXObjectPtr> mixed{task, smart, note, events[0]};
    // With every list cleared, the smart filter object is the one left out. Once a task list is
    // set below, it passes and the untagged task drops out, while the note and event pass because
    // their kinds have no list.
    filter.clearAll();
    EXPECT_EQ(filter.filterWithObjects(mixed), (QList<km::store::BXObjectPtr>{task, note, events[0]}));
    filter.setTaskTagIDs(tagIDs({0}));
    EXPECT_EQ(filter.filterWithObjects(mixed), (QList<km::store::BXObjectPtr>{smart, note, events[0]}));
    EXPECT_EQ(filter.filterWithBxTasks({task}).size(), 0);
    // The description counts the identifiers in each active list, here two calendars and one tag,
    // and names the kind of list in use.
    filter.setEventCalendarIDs(calendarIDs({0, 1}));
    EXPECT_EQ(filter.description(), QStringLiteral("KMViewFilter - Event Filter: <2 Calendars Selected>, Task Filter: "
                                                   "<1 Tags Selected>, Note Filter: Not Active>"));
}

} // namespace
