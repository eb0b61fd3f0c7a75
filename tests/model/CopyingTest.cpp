// Copying, comparing and aggregating store objects; option and notes containers.
#include "ModelTestSupport.h"

#include "model/ExtraDictionaryContainer.h"
#include "model/KMCalEvent.h"
#include "model/MCAggregate.h"
#include "model/NSManagedObjectExtensions.h"
#include "model/NotesContainer.h"
#include "model/WPCopying.h"
#include "platform/objectstore/FetchRequest.h"
#include "support/ModelStoreTest.h"
#include "support/TimeZonePin.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace km::ostore;
using km::Date;
using km::model::test::date;

namespace {

class CopyingTest : public km::test::ModelStoreTest {
protected:
    ObjectRef<KMCalEvent> event(const QString &title)
    {
        auto e = insert(QStringLiteral("KMCalEvent")).as<KMCalEvent>();
        e->setTitle(title);
        return e;
    }
    // Reads one integer straight from the database file over a separate read-only connection, so
    // the result does not pass through the object store it is meant to check. Only saved data is
    // visible to it, and every failure gives -1.
    qint64 rawInt(const char *sql)
    {
        sqlite3 *db = nullptr;
        qint64 v = -1;
        if (sqlite3_open_v2(QFile::encodeName(storePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                v = sqlite3_column_int64(st, 0);
            // Finalized before the connection is closed, because SQLite refuses to close a
            // connection with open statements. Finalizing a null statement, left by a failed
            // prepare, does nothing.
            sqlite3_finalize(st);
        }
        // Called even when opening failed, since SQLite usually hands out a handle in that case
        // too.
        sqlite3_close(db);
        return v;
    }
};

TEST_F(CopyingTest, CopyingPropertiesSkipsUidAndRelationshipsAndFollowsFlagsFirst)
{
    // Pins the zone so that the dates derived for an all-day event do not vary with the machine
    // running the test.
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    auto source = event(QStringLiteral("Holiday"));
    source->setUid(QStringLiteral("source-uid"));
    source->setIsAllDay(true);
    source->setStartDate(Date(800000000));
    source->setToOne(u"calendar", insert(QStringLiteral("KMCalCalendar")).get());
    auto copy = event(QString());
    copyPropertiesFromObject(copy.get(), source.get());
    EXPECT_EQ(copy->title(), QStringLiteral("Holiday"));
    // The uid stays the copy's own and the calendar link is not followed; only plain attributes
    // move.
    EXPECT_NE(copy->uid(), QStringLiteral("source-uid"));
    EXPECT_EQ(copy->calendar(), nullptr);
    EXPECT_TRUE(copy->isAllDay());
    // The internal dates are compared as well. The all-day flag has to reach the copy before the
    // dates do, or these values could be worked out as for a timed event.
    for (const char16_t *key : {u"startDate", u"endDate", u"startDateInternal", u"endDateInternal"})
        EXPECT_TRUE(km::model::test::sameValue(copy->value(key), source->value(key)))
            << QString::fromUtf16(key).toStdString();

    // Another entity: refused without force; with force only the shared attributes.
    ObjectRef<> task = insert(QStringLiteral("KMCalTask"));
    // Set to the opposite of the source's value, so that the exclusion below can be seen to work.
    task->setValue(u"isAllDay", false);
    const QString taskUid = task->value(u"uid").toString();
    copyPropertiesFromObject(task.get(), source.get());
    EXPECT_TRUE(task->value(u"title").isNull());
    // The last argument lists attributes to leave out: the title is copied, while isAllDay stays
    // false although the source has true.
    copyPropertiesFromObject(task.get(), source.get(), true, {QStringLiteral("isAllDay")});
    EXPECT_EQ(task->value(u"title").toString(), QStringLiteral("Holiday"));
    EXPECT_FALSE(task->value(u"isAllDay").toBool());
    EXPECT_EQ(task->value(u"uid").toString(), taskUid);
}

TEST_F(CopyingTest, DiscardingChangesRestoresSavedValuesAndDerivedDates)
{
    auto e = event(QStringLiteral("Saved"));
    e->setStartDate(Date(1000));
    ObjectRef<> tag = insert(QStringLiteral("KMTag"));
    e->addToMany(u"tags", tag.get());
    // Fixes the state to return to; everything after this line is to be undone.
    save();
    // One edit of each sort: a saved attribute, one that never had a value, a to-many link, and a
    // date from which other fields are derived.
    e->setTitle(QStringLiteral("Changed"));
    e->setValue(u"url", QStringLiteral("https://example.org/"));
    e->addToMany(u"tags", insert(QStringLiteral("KMTag")).get());
    e->setStartDate(Date(5000));
    discardChanges(e.get());
    EXPECT_EQ(e->title(), QStringLiteral("Saved"));
    EXPECT_FALSE(e->value(u"url").isValid());
    EXPECT_EQ(e->tags(), ObjectList{tag});
    // The start time follows the start date, so it must go back from 5000 to 1000 too and not keep
    // the discarded value.
    EXPECT_EQ(e->startTime(), 1000);
    // After discarding, the object must not look edited, or the next save would treat it as
    // changed.
    EXPECT_TRUE(e->changedKeys().isEmpty());
}

TEST_F(CopyingTest, SmallQueries)
{
    auto e = event(QStringLiteral("q"));
    ObjectRef<> readOnly = insert(QStringLiteral("KMCalCalendar"));
    readOnly->setValue(u"readOnly", true);
    EXPECT_EQ(countOfRelatedProperty(e.get(), u"calendar"), 0);
    // The result is a code and not a yes or no: 0 means nothing stands in the way, and the
    // read-only calendar set below turns it into 2.
    EXPECT_EQ(canDeleteFromDatabase(e.get()), 0);
    e->setToOne(u"calendar", readOnly.get());
    EXPECT_EQ(countOfRelatedProperty(e.get(), u"calendar"), 1);
    EXPECT_EQ(countOfRelatedProperty(e.get(), u"alarms"), 0);
    EXPECT_EQ(canDeleteFromDatabase(e.get()), 2);
    // An object of an entity without a read-only calendar in play gives 0 as well.
    EXPECT_EQ(canDeleteFromDatabase(insert(QStringLiteral("KMTag")).get()), 0);
    EXPECT_FALSE(isObjectIDEqualTo(e.get(), nullptr));
    EXPECT_TRUE(isObjectIDEqualTo(e.get(), e.get()));
    // Before the first save there is no committed state, so the answer is an invalid variant.
    // After the save, an attribute that was never set gives nullValue() instead, and callers can
    // tell the two apart.
    EXPECT_FALSE(committedValueForKey(e.get(), u"title").isValid());
    save();
    e->setTitle(QStringLiteral("new"));
    // The committed value stays "q" while the live title is already "new".
    EXPECT_EQ(committedValueForKey(e.get(), u"title").toString(), QStringLiteral("q"));
    EXPECT_EQ(committedValueForKey(e.get(), u"url"), nullValue());
    EXPECT_EQ(objectURI(e.get()), e->objectID().uriRepresentation());
}

TEST_F(CopyingTest, DeepCopyCopiesOwnedObjectsAndLeavesTheOriginalWhole)
{
    auto e = event(QStringLiteral("Trip"));
    // The event is its own root, which makes a cycle: the walk over owned objects must end, and
    // the copy must not keep pointing at the original.
    e->setToOne(u"rootItem", e.get());
    ObjectRef<> location = insert(QStringLiteral("KMLocation"));
    e->addToMany(u"locations", location.get());
    e->setNotes(QStringLiteral("pack"));
    ObjectRef<> alarm = insert(QStringLiteral("KMCalAlarm"));
    e->addToMany(u"alarms", alarm.get());
    ObjectRef<> calendar = insert(QStringLiteral("KMCalCalendar"));
    e->setToOne(u"calendar", calendar.get());
    save();

    const auto owned = ownedIDs(e.get());
    EXPECT_TRUE(owned.contains(location->objectID()));
    EXPECT_TRUE(owned.contains(e->notesInfo()->objectID()));
    EXPECT_FALSE(owned.contains(alarm->objectID()));   // shared, not owned
    // The three are the event itself, its location and the object that holds its notes.
    EXPECT_EQ(owned.size(), 3);                        // the root among its own occurrences

    auto copy = deepCopy(e.get()).as<KMCalEvent>();
    ASSERT_TRUE(copy);
    // Copying must not move the original's location over to the copy, so both ends of that link
    // are checked.
    EXPECT_EQ(e->toMany(u"locations"), ObjectList{location});
    EXPECT_EQ(location->toOne(u"event"), e.get());
    EXPECT_EQ(e->toOne(u"rootItem"), e.get());
    // The link to itself is redirected to the new event and not carried over to the old one.
    EXPECT_EQ(copy->toOne(u"rootItem"), copy.get());
    ASSERT_EQ(copy->countOf(u"locations"), 1);
    // Owned objects are duplicated, so the location and the notes holder are new objects, though
    // the notes text is the same.
    EXPECT_NE(copy->toMany(u"locations").first(), location);
    EXPECT_NE(copy->notesInfo(), e->notesInfo());
    EXPECT_EQ(copy->notes(), QStringLiteral("pack"));
    // Shared objects are linked and not duplicated: both events sit in one calendar, and the alarm
    // now counts two events instead of one.
    EXPECT_EQ(copy->calendar(), calendar.get());
    EXPECT_EQ(alarm->countOf(u"events"), 2);
    save();

    // Even the shallow copy keeps the calendar link, unlike copyPropertiesFromObject, which leaves
    // relationships alone.
    auto shallow = shallowCopy(e.get());
    EXPECT_EQ(shallow->value(u"title").toString(), QStringLiteral("Trip"));
    EXPECT_EQ(shallow->toOne(u"calendar"), calendar.get());

    ObjectRef<> empty = event(QStringLiteral("alone"));
    // A new event is its own root and owns nothing else.
    EXPECT_EQ(ownedIDs(empty.get()).keys(), QList<ObjectID>{empty->objectID()});
}

TEST_F(CopyingTest, ItemDictionariesDescribeApplyAndCompare)
{
    auto e = event(QStringLiteral("Meeting"));
    ObjectRef<> a = insert(QStringLiteral("KMTag")), b = insert(QStringLiteral("KMTag"));
    e->addToMany(u"tags", a.get());
    e->addToMany(u"tags", b.get());
    ObjectRef<> loc1 = insert(QStringLiteral("KMLocation")), loc2 = insert(QStringLiteral("KMLocation"));
    e->addToMany(u"locations", loc1.get());
    e->addToMany(u"locations", loc2.get());
    save();

    QVariantMap d = dictionaryRepresentationWithRelatedProperties(e.get(), true);
    EXPECT_EQ(d.value(QStringLiteral("className")).toString(), QStringLiteral("KMCalEvent"));
    EXPECT_FALSE(d.contains(QStringLiteral("calendar")));   // an empty to-one is left out
    EXPECT_FALSE(d.contains(QStringLiteral("syncInfo")));
    EXPECT_EQ(d.value(QStringLiteral("tags")).value<OrderedObjectIDs>().size(), 2);
    // A dictionary taken just now must match its object; the tests further down rely on this to
    // detect later edits.
    EXPECT_TRUE(compareDictionariesAndCalendarItemSet({d}, {e}));

    // Applied to a copy: the empty to-one stays as it is.
    QVariantMap asNew = d;
    // Points the dictionary at the other event. Its tags and locations are taken out so that the
    // first event's objects are not pulled over along with the title.
    asNew.remove(QStringLiteral("objectID"));
    asNew.remove(QStringLiteral("tags"));
    asNew.remove(QStringLiteral("locations"));
    auto other = event(QStringLiteral("x"));
    ObjectRef<> keptCalendar = insert(QStringLiteral("KMCalCalendar"));
    other->setToOne(u"calendar", keptCalendar.get());
    asNew.insert(QStringLiteral("objectID"), QVariant::fromValue(other->objectID()));
    // The objectID key selects the existing event, so no new one is made and that same object
    // comes back.
    EXPECT_EQ(calendarItemFromDictionaryOfKeysAndValues(asNew, QStringLiteral("KMCalEvent"), context.get()),
              other);
    EXPECT_EQ(other->title(), QStringLiteral("Meeting"));
    // The dictionary has no calendar key, and a missing key means "leave as is", not "clear".
    EXPECT_EQ(other->calendar(), keptCalendar.get());

    // Dropped from the lists: the owned location is deleted, the shared tag only leaves.
    d.insert(QStringLiteral("title"), QStringLiteral("Renamed"));
    // Each list names what should remain. Tags are given as OrderedObjectIDs and locations as a
    // plain variant list, so both forms have to be understood.
    d.insert(QStringLiteral("tags"), QVariant::fromValue(OrderedObjectIDs{b->objectID()}));
    d.insert(QStringLiteral("locations"), QVariantList{QVariant::fromValue(loc2->objectID())});
    // This dictionary still holds the first event's own ID, so the changes go to that event.
    EXPECT_EQ(calendarItemFromDictionaryOfKeysAndValues(d, QStringLiteral("KMCalEvent"), context.get()), e);
    EXPECT_EQ(e->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(e->tags(), ObjectList{b});
    EXPECT_FALSE(a->isDeleted());
    EXPECT_TRUE(loc1->isDeleted());
    EXPECT_EQ(e->toMany(u"locations"), ObjectList{loc2});

    // Two objects, the first differs: NO.
    auto second = event(QStringLiteral("second"));
    const QVariantMap d1 = dictionaryRepresentationWithRelatedProperties(e.get(), false);
    const QVariantMap d2 = dictionaryRepresentationWithRelatedProperties(second.get(), false);
    // Only the first object changes after the dictionaries were taken.
    e->setTitle(QStringLiteral("changed since"));
    // The second pair still matches, so a check that kept only the last result would wrongly say
    // yes.
    EXPECT_FALSE(compareDictionariesAndCalendarItemSet({d1, d2}, {e, second}));
    // One dictionary against two objects is no match either.
    EXPECT_FALSE(compareDictionariesAndCalendarItemSet({d2}, {e, second}));
}

TEST_F(CopyingTest, ItemDictionaryMayNameOnlyTheExpectedClass)
{
    // The class name comes with the data, so it may not select just any entity.
    // KMCalEventException passes beside the expected KMCalEvent, while a task, an account, a sync
    // record and an unknown name are refused.
    struct Case {
        const char *className;
        bool accepted;
    } cases[] = {{"", true}, {"KMCalEvent", true}, {"KMCalEventException", true}, {"KMCalTask", false},
                 {"KMSyncAccountCloud", false}, {"KMAbstractSyncInfo", false}, {"NoSuchEntity", false}};
    for (const Case &c : cases) {
        // Events and tasks are counted together, so a refused dictionary that still left an object
        // of either entity behind would show. Nothing is saved in between, so the counts include
        // unsaved objects.
        const qint64 before = context->count(FetchRequest(QStringLiteral("KMCalEvent")))
            + context->count(FetchRequest(QStringLiteral("KMCalTask")));
        const QVariantMap d{{QStringLiteral("className"), QString::fromLatin1(c.className)},
                            {QStringLiteral("title"), QStringLiteral("t")}};
        const ObjectRef<> made =
            calendarItemFromDictionaryOfKeysAndValues(d, QStringLiteral("KMCalEvent"), context.get());
        EXPECT_EQ(bool(made), c.accepted) << c.className;
        const qint64 after = context->count(FetchRequest(QStringLiteral("KMCalEvent")))
            + context->count(FetchRequest(QStringLiteral("KMCalTask")));
        // An accepted name adds exactly one object, a refused one none.
        EXPECT_EQ(after - before, c.accepted ? 1 : 0) << c.className;
    }
}

TEST_F(CopyingTest, AggregatesAgreeWithRawSql)
{
    const int percents[] = {10, 35, 0, 100, 55};
    // The last row is a project, so the store and the raw query have to agree on how it is
    // treated. Rows 0, 2 and 4 are flagged, with 10, 0 and 55 percent.
    for (int i = 0; i < 5; ++i) {
        ObjectRef<> t = insert(QString::fromLatin1(i == 4 ? "KMProject" : "KMCalTask"));
        t->setValue(u"percentComplete", qlonglong(percents[i]));
        t->setValue(u"flaggedInteger", i % 2 == 0);
    }
    // The raw queries read the file over their own connection and would miss unsaved rows.
    save();
    // Functions are accepted with or without the trailing colon. For the flagged minimum, row 2
    // decides with 0.
    struct Case {
        const char *function, *predicate, *sql;
    } cases[] = {
        {"sum:", "", "SELECT sum(percentComplete) FROM KMCalTask"},
        {"max:", "", "SELECT max(percentComplete) FROM KMCalTask"},
        {"min", "flaggedInteger == YES",
         "SELECT min(percentComplete) FROM KMCalTask WHERE flaggedInteger = 1"},
        {"count:", "percentComplete > 20",
         "SELECT count(percentComplete) FROM KMCalTask WHERE percentComplete > 20"},
    };
    for (const Case &c : cases) {
        const auto p = *c.predicate ? km::pred::Predicate::parse(QString::fromLatin1(c.predicate))
                                    : km::pred::Predicate();
        const QVariant v = aggregateOperationOnAttributeWithPredicateInManagedObjectContext(
            QStringLiteral("KMCalTask"), QString::fromLatin1(c.function), QStringLiteral("percentComplete"),
            p, context.get());
        // No expected result is negative, so the -1 that rawInt gives on failure makes the
        // comparison fail instead of hiding a broken query.
        EXPECT_EQ(v.toLongLong(), rawInt(c.sql)) << c.function << " " << c.predicate;
    }
    const QVariant bad = aggregateOperationOnAttributeWithPredicateInManagedObjectContext(
        QStringLiteral("NoSuchEntity"), QStringLiteral("sum:"), QStringLiteral("percentComplete"), {},
        context.get());
    // An unknown entity gives an invalid variant, which a caller can tell from a real sum of zero.
    EXPECT_FALSE(bad.isValid()) << bad.toString().toStdString();
}

TEST_F(CopyingTest, ContainersReadMissingValuesAsNone)
{
    auto notes = insert(QStringLiteral("NotesContainer")).as<NotesContainer>();
    // The flag was never set, and a missing value reads as false.
    EXPECT_FALSE(notes->isHTML());
    notes->setIsHTML(true);
    // The setter writes to the stored attribute isHTMLInternal, so this checks the raw value and
    // not just the getter.
    EXPECT_TRUE(notes->value(u"isHTMLInternal").toBool());

    auto options = insert(QStringLiteral("ExtraDictionaryContainer")).as<ExtraDictionaryContainer>();
    EXPECT_FALSE(options->optionValueForKey(QStringLiteral("k")).isValid());
    // Setting an invalid value on a fresh container creates the dictionary but adds no entry for
    // the key.
    options->setOptionValueForKey(QVariant(), QStringLiteral("k"));
    EXPECT_TRUE(options->value(u"extraDictionary").isValid());
    EXPECT_TRUE(options->value(u"extraDictionary").toMap().isEmpty());
    options->setOptionValueForKey(42, QStringLiteral("k"));
    save();
    // Saved, closed and opened again, so that the 42 below must come from the stored form and not
    // from the object still in memory.
    reopen();
    auto back = refetch(options->objectID()).as<ExtraDictionaryContainer>();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->optionValueForKey(QStringLiteral("k")).toInt(), 42);
}

} // namespace
