// The operations events and tasks share, and where the task differs.
#include "ModelTestSupport.h"

#include "model/KMCalCalendarItemCommonMethods.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/objectstore/FetchRequest.h"
#include "support/ModelStoreTest.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using namespace km::ostore;
using km::Color;
using km::Date;

namespace {

class ItemOperationsTest : public km::test::ModelStoreTest {
protected:
    ObjectRef<KMCalEvent> event() { return insert(QStringLiteral("KMCalEvent")).as<KMCalEvent>(); }
    ObjectRef<KMCalTask> task() { return insert(QStringLiteral("KMCalTask")).as<KMCalTask>(); }
    // An attribute is left unset when its argument is missing. The default icon is a null string,
    // so it is skipped, while an empty string that is not null would be stored.
    ObjectRef<> tagWithColor(std::optional<Color> c, const QString &icon = {})
    {
        ObjectRef<> tag = insert(QStringLiteral("KMTag"));
        if (c)
            tag->setValue(u"color", QVariant::fromValue(*c));
        if (!icon.isNull())
            tag->setValue(u"icon", icon);
        return tag;
    }
};

TEST_F(ItemOperationsTest, EffectiveColourTakesItemTagProjectCalendarThenBlack)
{
    const Color own = Color::calibratedRGB(1, 0, 0);
    const Color calendarColor = Color::calibratedRGB(0, 0, 1);
    const Color project = Color::calibratedRGB(0, 1, 1);
    // A missing colour leaves that level unset, so the search moves on to the next one. The tag
    // rows pin the alpha limit: 0.01 counts as no colour and gives the calendar's blue, while
    // 0.011 is returned with its alpha unchanged.
    struct Case {
        const char *name;
        bool isTask;
        std::optional<Color> itemColor, tagColor, projectColor, calendarColor;
        Color expected;
    } cases[] = {
        {"own colour first", false, own, Color::calibratedRGB(0, 1, 0), std::nullopt, calendarColor, own},
        {"tag alpha 0.01 falls through", false, std::nullopt, Color::calibratedRGB(0, 1, 0, 0.01),
         std::nullopt, calendarColor, calendarColor},
        {"tag alpha 0.011 counts", false, std::nullopt, Color::calibratedRGB(0, 1, 0, 0.011), std::nullopt,
         calendarColor, Color::calibratedRGB(0, 1, 0, 0.011)},
        {"no colour at all", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         Color::blackColor()},
        {"task: project before calendar", true, std::nullopt, std::nullopt, project, calendarColor, project},
        {"task: tag before project", true, std::nullopt, Color::calibratedRGB(0, 1, 0), project,
         calendarColor, Color::calibratedRGB(0, 1, 0)},
    };
    // Each row gets a fresh item, so colours and tags of an earlier row can't affect the result.
    for (const Case &c : cases) {
        ObjectRef<KMCalCalendarItem> item =
            c.isTask ? ObjectRef<KMCalCalendarItem>(task()) : ObjectRef<KMCalCalendarItem>(event());
        if (c.itemColor)
            item->setValue(u"itemColor", QVariant::fromValue(*c.itemColor));
        if (c.tagColor)
            item->addToMany(u"tags", tagWithColor(c.tagColor).get());
        if (c.calendarColor) {
            ObjectRef<> cal = insert(QStringLiteral("KMCalCalendar"));
            cal->setValue(u"color", QVariant::fromValue(*c.calendarColor));
            item->setToOne(u"calendar", cal.get());
        }
        if (c.projectColor) {
            ObjectRef<> p = insert(QStringLiteral("KMProject"));
            p->setValue(u"itemColor", QVariant::fromValue(*c.projectColor));
            item->setToOne(u"project", p.get());
        }
        EXPECT_EQ(item->color(), c.expected) << c.name;
    }
}

TEST_F(ItemOperationsTest, NotesReplaceTheirContainerOnEveryChange)
{
    ObjectRef<KMCalEvent> e = event();
    e->setNotes(QStringLiteral("first"));
    // The reference is kept so that the old container can still be asked whether it was deleted
    // after another has taken its place.
    ObjectRef<> first(e->notesInfo());
    ASSERT_TRUE(first);
    EXPECT_FALSE(e->hasHTMLNotes());

    // The same text still makes a new container, because setNotes does not compare. Callers that
    // want to keep the container use setNotesIfChanged, tested below.
    e->setNotes(QStringLiteral("first"));
    ObjectRef<> second(e->notesInfo());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isDeleted());
    EXPECT_EQ(e->notes(), QStringLiteral("first"));

    // No flag is passed: markup in the text itself is what makes the notes HTML.
    e->setNotes(QStringLiteral("<p>rich <b>text</b></p>"));
    EXPECT_TRUE(e->hasHTMLNotes());

    ObjectRef<> third(e->notesInfo());
    // An empty text removes the container and puts no new one in its place.
    e->setNotes(QStringLiteral(""));
    EXPECT_EQ(e->notesInfo(), nullptr);
    EXPECT_TRUE(third->isDeleted());
    // With the counter at 0, hasNotes answers no and notes() gives a null string, not merely an
    // empty one.
    e->setValue(u"notesInfoCountInternal", qlonglong(0));
    EXPECT_FALSE(e->hasNotes());
    EXPECT_TRUE(e->notes().isNull());
    // Three containers were made above, and each was replaced or cleared, so none may be left once
    // the deletions are saved.
    save();
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("NotesContainer"))), 0);
}

// A text read again (a service's unchanged description) keeps its container; a changed text or
// HTML flag, or no text, goes through setNotes.
TEST_F(ItemOperationsTest, NotesSetIfChangedKeepTheContainerOfTheSameText)
{
    ObjectRef<KMCalEvent> e = event();
    e->setNotesIfChanged(QStringLiteral("first"));
    ObjectRef<> first(e->notesInfo());
    ASSERT_TRUE(first);
    e->setNotesIfChanged(QStringLiteral("first"));
    EXPECT_EQ(ObjectRef<>(e->notesInfo()), first);
    EXPECT_FALSE(first->isDeleted());

    // Forces the HTML flag onto a plain text. The next call passes an equal text, so only the flag
    // can be the reason for a new container.
    first->setValue(u"isHTMLInternal", true);
    e->setNotesIfChanged(QStringLiteral("first"));
    ObjectRef<> plain(e->notesInfo());
    EXPECT_NE(plain, first) << "the flag differs from the text's";
    EXPECT_TRUE(first->isDeleted());
    EXPECT_FALSE(e->hasHTMLNotes());

    e->setNotesIfChanged(QStringLiteral("<p>rich</p>"));
    ObjectRef<> rich(e->notesInfo());
    EXPECT_NE(rich, plain);
    EXPECT_TRUE(e->hasHTMLNotes());
    e->setNotesIfChanged(QStringLiteral("<p>rich</p>"));
    EXPECT_EQ(ObjectRef<>(e->notesInfo()), rich);

    e->setNotesIfChanged(QString());
    EXPECT_EQ(e->notesInfo(), nullptr);
    EXPECT_TRUE(rich->isDeleted());
    // Clearing again when there is no container must be harmless and must not create an empty one.
    e->setNotesIfChanged(QString());
    EXPECT_EQ(e->notesInfo(), nullptr);
}

TEST_F(ItemOperationsTest, TextsOfTitlesIconsAndLocations)
{
    ObjectRef<KMCalEvent> e = event();
    e->setTitle(QStringLiteral("Lunch"));
    EXPECT_EQ(e->titleStringWithIconInFront(false), QStringLiteral("Lunch"));
    e->setValue(u"iconString", QStringLiteral("🍕"));
    // With false the icon follows the title after a space; titleAndIconString puts it in front.
    // Without an icon, as above, no stray space is added.
    EXPECT_EQ(e->titleStringWithIconInFront(false), QStringLiteral("Lunch 🍕"));
    EXPECT_EQ(e->titleAndIconString(), QStringLiteral("🍕 Lunch"));

    EXPECT_EQ(e->locationsFullDescription(), QStringLiteral(""));
    ObjectRef<> loc = insert(QStringLiteral("KMLocation"));
    loc->setValue(u"title", QStringLiteral("Café"));
    e->addToMany(u"locations", loc.get());
    // The full description ends in a space after the title, and the abbreviation does not. Code
    // that joins or compares these texts has to expect the difference.
    EXPECT_EQ(e->locationsFullDescription(), QStringLiteral("Café "));
    EXPECT_EQ(e->locationAbbreviation(), QStringLiteral("Café"));
    e->setValue(u"locationCountInternal", qlonglong(0));   // the counter answers while set
    // The location is still linked to the event; the 0 in the counter alone makes the text empty.
    EXPECT_EQ(e->locationAbbreviation(), QStringLiteral(""));
}

TEST_F(ItemOperationsTest, FullIconStringJoinsCalendarTagsAndOwnIcon)
{
    ObjectRef<KMCalEvent> e = event();
    // An item with no calendar, tag or icon gives a null string.
    EXPECT_TRUE(KMCalCalendarItemCommonMethods::fullStringForItem(e.get()).isNull());
    e->setToOne(u"calendar", insert(QStringLiteral("KMCalCalendar")).get());
    e->addToMany(u"tags", tagWithColor(std::nullopt, QStringLiteral("A")).get());
    // A tag without an icon must add nothing, neither a gap nor a separator, between the "A"
    // before it and the "B" after it.
    e->addToMany(u"tags", tagWithColor(std::nullopt).get());
    e->setValue(u"icon", QStringLiteral("B"));
    e->updateIconString();
    EXPECT_EQ(e->iconString(), QStringLiteral("AB"));
    // The calendar's icon comes first, then the tag's and the item's own: C, A, B. The full string
    // picks it up without another call of updateIconString.
    e->toOne(u"calendar")->setValue(u"icon", QStringLiteral("C"));
    EXPECT_EQ(e->_fullIconString(), QStringLiteral("CAB"));
}

TEST_F(ItemOperationsTest, SensitivityIsStoredInRangeAndNamed)
{
    // The setter turns values outside 0 to 3 into 0, but the text is asked for the given value. So
    // 4 is stored as 0 and yet named by an empty text, not "Normal".
    struct Case {
        qint64 given, stored;
        const char *text;
    } cases[] = {{0, 0, "Normal"}, {1, 1, "Personal"}, {2, 2, "Private"}, {3, 3, "Confidential"},
                 {4, 0, ""}, {7, 0, ""}, {-1, 0, ""}};
    ObjectRef<KMCalEvent> e = event();
    // One event serves all rows, and the order helps: 4 follows a stored 3, so the setter must
    // really reset the value to 0 and not just ignore the bad one.
    for (const Case &c : cases) {
        e->setSensitivity(c.given);
        EXPECT_EQ(e->sensitivity(), c.stored) << c.given;
        EXPECT_EQ(KMCalCalendarItem::stringForSensitivity(c.given), QString::fromUtf8(c.text)) << c.given;
    }
}

TEST_F(ItemOperationsTest, TimeAccessorsUseTheNoDateValue)
{
    ObjectRef<KMCalEvent> e = event();
    ObjectRef<KMCalTask> t = task();
    t->setStartDateIncludesTime(true);
    for (KMCalCalendarItem *item :
         {static_cast<KMCalCalendarItem *>(e.get()), static_cast<KMCalCalendarItem *>(t.get())}) {
        // An unset start reads as kDistantFuture, not as 0, which would be a real time.
        EXPECT_EQ(item->startTime(), Date::kDistantFuture);
        // Tasks and events are stamped when inserted.
        EXPECT_NEAR(item->createdTime(), Date::now().seconds(), 60);
        item->setStartTime(1000);
        EXPECT_EQ(item->startTime(), 1000);
        // Writing the no-date value clears the attribute and does not store a far date, so a value
        // read from an item without a start can be written back unchanged.
        item->setStartTime(Date::kDistantFuture);
        EXPECT_FALSE(item->startDate());
        EXPECT_FALSE(item->value(u"startDateInternal").isValid());
    }
}

TEST_F(ItemOperationsTest, DurationCountsFromOccurrenceOrStart)
{
    ObjectRef<KMCalEvent> e = event();
    e->setStartTime(10000);
    e->setEndTime(13600);
    EXPECT_EQ(e->duration(), 3600);
    // Setting the duration keeps the start and moves the end: 10000 + 1800 = 11800.
    e->setDuration(1800);
    EXPECT_EQ(e->endTime(), 11800);

    ObjectRef<KMCalTask> t = task();
    // With both flags set, the task's duration is counted to the second as for an event: 6000 -
    // 5000 = 1000, and later 5000 + 86400 = 91400.
    t->setStartDateIncludesTime(true);
    t->setDueDateIncludesTime(true);
    t->setStartTime(5000);
    t->setEndTime(6000);
    EXPECT_EQ(t->duration(), 1000);
    t->setDuration(86400);
    EXPECT_EQ(t->endTime(), 91400);
}

TEST_F(ItemOperationsTest, HasTestsAnswerNoForDeletedItemsAndFollowCounters)
{
    ObjectRef<KMCalEvent> e = event();
    EXPECT_FALSE(e->hasAlarm());
    e->addToMany(u"alarms", insert(QStringLiteral("KMCalAlarm")).get());
    e->addToMany(u"attendees", insert(QStringLiteral("KMCalAttendee")).get());
    e->setRecurrenceRuleFixRule(insert(QStringLiteral("KMCalRecurrenceRule")).get(), false);
    e->setNotes(QStringLiteral("n"));
    // Fills the counters from the relations set above, so one attendee gives 1 and the rule gives
    // 1. The has-tests are then checked with the counters present.
    e->setCountFieldsAddedInVersion3();
    EXPECT_EQ(e->value(u"attendeeCountInternal").toLongLong(), 1);
    EXPECT_EQ(e->value(u"hasRecurrenceInternal").toLongLong(), 1);
    EXPECT_TRUE(e->hasAlarm() && e->hasAttendee() && e->hasRecurrence() && e->hasNotes());
    EXPECT_TRUE(e->safeRecurrenceRule());
    save();
    context->deleteObject(e.get());
    // The relations and counters were filled before the delete, yet the answers must turn to no,
    // so the deleted state has to win over a counter of 1.
    EXPECT_FALSE(e->hasAlarm() || e->hasAttendee() || e->hasRecurrence() || e->hasNotes() ||
                 e->hasLocation());
    EXPECT_EQ(e->safeRecurrenceRule(), nullptr);
}

TEST_F(ItemOperationsTest, SharedAlarmStaysWhileAnotherLiveEventUsesIt)
{
    // The alarm may go only when no other live event uses it. An exception that stands for a
    // deleted occurrence does not count as a user, even though its own object still exists.
    struct Case {
        const char *name;
        bool otherIsDeletedException;
        bool otherDeleted;
        bool alarmGoes;
    } cases[] = {
        {"other event alive", false, false, false},
        {"other is a deleted occurrence", true, false, true},
        {"other deleted", false, true, true},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalEvent> e = event();
        ObjectRef<> other =
            insert(QString::fromLatin1(c.otherIsDeletedException ? "KMCalEventException" : "KMCalEvent"));
        if (c.otherIsDeletedException)
            other->setValue(u"isDeletedException", true);
        ObjectRef<> alarm = insert(QStringLiteral("KMCalAlarm"));
        e->addToMany(u"alarms", alarm.get());
        other->addToMany(u"alarms", alarm.get());
        // The other event is deleted before the alarms are removed, so its link to the alarm must
        // no longer protect it.
        if (c.otherDeleted)
            context->deleteObject(other.get());
        e->cancelAndRemoveAlarms();
        EXPECT_EQ(alarm->isDeleted(), c.alarmGoes) << c.name;
    }
    // A task's alarms are its own.
    ObjectRef<KMCalTask> t = task();
    ObjectRef<> alarm = insert(QStringLiteral("KMCalAlarm"));
    t->addToMany(u"alarms", alarm.get());
    t->cancelAndRemoveAlarms();
    EXPECT_TRUE(alarm->isDeleted());
}

TEST_F(ItemOperationsTest, OnlyNonIgnoredChangesMarkSyncRecordsDirty)
{
    // One key that is not ignored is enough to mark the item. The ignored keys differ by kind:
    // alarmCountInternal is ignored for an event but marks a task.
    struct Case {
        const char *name;
        bool isTask;
        QStringList keys;
        bool dirty;
    } cases[] = {
        {"event: icon string and alarm count", false, {"iconString", "alarmCountInternal"}, false},
        {"event: and the title", false, {"iconString", "alarmCountInternal", "title"}, true},
        {"event: occurrence cache", false, {"occurrenceCacheStartDate", "occurrenceCacheEndDate"}, false},
        {"task: alarm count is synced", true, {"alarmCountInternal"}, true},
        {"task: icon string", true, {"iconString"}, false},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalCalendarItem> item =
            c.isTask ? ObjectRef<KMCalCalendarItem>(task()) : ObjectRef<KMCalCalendarItem>(event());
        // The save clears the changes made by the insert, so that afterwards only the keys of the
        // row decide. The expectation on the next line confirms this starting point.
        save();
        EXPECT_FALSE(item->shouldUpdateSyncInfoRecordsOnSave()) << c.name;
        for (const QString &k : c.keys) {
            const AttributeDesc *a = item->entity()->attribute(k);
            // The value has to suit the attribute's type: a date, a string, or the integer 3 for
            // the remaining types. Each key in the table must name an attribute of the entity,
            // since its description is read here.
            item->setValue(k, a->type == AttrType::Date     ? km::model::test::date(42)
                              : a->type == AttrType::String ? QVariant(QStringLiteral("x"))
                                                            : QVariant(qlonglong(3)));
        }
        EXPECT_EQ(item->shouldUpdateSyncInfoRecordsOnSave(), c.dirty) << c.name;
    }
}

TEST_F(ItemOperationsTest, DirtyForSyncMarksUpdatedWithoutChangingAValue)
{
    ObjectRef<KMCalEvent> e = event();
    e->setValue(u"sequence", qlonglong(5));
    save();
    // The item counts as updated although no key has changed. Code that looks only at changedKeys
    // would miss it, and the sequence must stay at 5.
    e->setDirtyForSync();
    EXPECT_TRUE(e->isUpdated());
    EXPECT_TRUE(e->changedKeys().isEmpty());
    EXPECT_EQ(e->sequence(), 5);
}

TEST_F(ItemOperationsTest, EditableUnlessItemCalendarOrProjectIsReadOnly)
{
    // Each failing row sets a single read-only flag, which shows that any one of the three is
    // enough to block editing.
    struct Case {
        const char *name;
        bool isTask, item, calendar, project, editable;
    } cases[] = {
        {"event", false, false, false, false, true},
        {"event read-only", false, true, false, false, false},
        {"calendar read-only", false, false, true, false, false},
        {"task", true, false, false, false, true},
        {"task's project read-only", true, false, false, true, false},
    };
    for (const Case &c : cases) {
        ObjectRef<KMCalCalendarItem> item =
            c.isTask ? ObjectRef<KMCalCalendarItem>(task()) : ObjectRef<KMCalCalendarItem>(event());
        item->setValue(u"readOnly", c.item);
        ObjectRef<> cal = insert(QStringLiteral("KMCalCalendar"));
        cal->setValue(u"readOnly", c.calendar);
        item->setToOne(u"calendar", cal.get());
        // Only tasks are given a project here, so the project column has no effect in the event
        // rows.
        if (c.isTask) {
            ObjectRef<> p = insert(QStringLiteral("KMProject"));
            p->setValue(u"readOnly", c.project);
            item->setToOne(u"project", p.get());
        }
        EXPECT_EQ(item->isEditable(), c.editable) << c.name;
    }
}

TEST_F(ItemOperationsTest, NextAlarmDateIsTheEarliestTriggerAfterNow)
{
    // Fixes the current time at 100000, which makes it certain which triggers are past and which
    // are to come.
    km::test::TestClock clock(100000);
    ObjectRef<KMCalEvent> e = event();
    EXPECT_FALSE(e->nextAlarmDate());
    e->setStartTime(200000);
    // The second number counts seconds back from the start and is used only without an absolute
    // time. With the start at 200000, 150000 gives 50000 and 600 gives 199400.
    const auto alarm = [&](std::optional<double> absolute, double before) {
        ObjectRef<> a = insert(QStringLiteral("KMCalAlarm"));
        // A relative trigger, 0 included, would make the alarm relative again.
        if (absolute)
            a->setValue(u"absoluteTriggerDate", km::model::test::date(*absolute));
        else
            a->setValue(u"relativeTrigger", before);
        e->addToMany(u"alarms", a.get());
    };
    alarm(std::nullopt, 150000);   // fires at 50000: past
    EXPECT_FALSE(e->nextAlarmDate());
    alarm(std::nullopt, 600);      // 199400
    alarm(150000, 0);              // absolute
    // Both 150000 and 199400 lie ahead of 100000, and the earlier one wins although it was added
    // last.
    EXPECT_EQ(e->nextAlarmDate()->seconds(), 150000);
    // Moving the clock past 150000 leaves only the relative alarm ahead. The answer changes with
    // no edit to the event, so it must follow the clock.
    clock.set(160000);
    EXPECT_EQ(e->nextAlarmDate()->seconds(), 199400);
}

TEST_F(ItemOperationsTest, DumpingTheOccurrenceCacheKeepsExceptions)
{
    ObjectRef<KMCalEvent> root = event();
    // The root is its own rootItem. A dump that deleted whatever points to this root would
    // therefore take the root along, which the isDeleted check below rules out.
    root->setToOne(u"rootItem", root.get());
    ObjectList occurrences;
    for (int i = 0; i < 2; ++i) {
        ObjectRef<> o = insert(QStringLiteral("KMCalEventOccurrence"));
        o->setToOne(u"rootItem", root.get());
        occurrences.append(o);
    }
    ObjectRef<> exception = insert(QStringLiteral("KMCalEventException"));
    exception->setToOne(u"rootItem", root.get());
    // These dates mark the span covered by the cached occurrences. They must be cleared with the
    // occurrences, or the span would still look filled when it is empty.
    root->setValue(u"occurrenceCacheStartDate", km::model::test::date(0));
    root->setValue(u"occurrenceCacheEndDate", km::model::test::date(1e6));
    save();

    root->dumpOccurrenceCache();
    save();
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("KMCalEventOccurrence"))), 0);
    EXPECT_EQ(context->count(FetchRequest(QStringLiteral("KMCalEventException"))), 1);
    EXPECT_FALSE(root->isDeleted());
    EXPECT_FALSE(root->value(u"occurrenceCacheStartDate").isValid());
    EXPECT_FALSE(root->value(u"occurrenceCacheEndDate").isValid());
}

TEST_F(ItemOperationsTest, AlarmsInSequenceOrderAndRenumbered)
{
    ObjectRef<KMCalEvent> e = event();
    // The alarms are added out of order, so neither the order of insertion nor its reverse gives
    // the expected 1, 3, 5.
    for (qlonglong s : {5, 1, 3}) {
        ObjectRef<> a = insert(QStringLiteral("KMCalAlarm"));
        a->setValue(u"sequence", s);
        e->addToMany(u"alarms", a.get());
    }
    QList<qlonglong> order;
    for (const ObjectRef<> &a : e->orderedAlarms())
        order.append(a->value(u"sequence").toLongLong());
    EXPECT_EQ(order, (QList<qlonglong>{1, 3, 5}));
    // Renumbers by position from 0 and closes the gaps: 1 becomes 0, 3 becomes 1 and 5 becomes 2,
    // with the order itself unchanged.
    e->_rewriteAlarmSortfields();
    QList<qlonglong> renumbered;
    for (const ObjectRef<> &a : e->orderedAlarms())
        renumbered.append(a->value(u"sequence").toLongLong());
    EXPECT_EQ(renumbered, (QList<qlonglong>{0, 1, 2}));
}

} // namespace
