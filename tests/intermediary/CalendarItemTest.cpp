// Calendar items apart from the store: the dictionary form's accessors and task rules, the
// mutable item's setters, and archives of both forms, including dictionaries from outside.
#include "intermediary/BXCalendarItem.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXItemDictionary.h"
#include "intermediary/BXSnapshotClasses.h"

#include "model/KMCalFCPriority.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

using km::Date;
using namespace bxdict;

namespace {

// Dates are all in January 2026, when Paris stays one hour ahead of UTC, so durations and
// wall-clock differences agree.
Date paris(int day, int h = 0, int m = 0, int s = 0)
{
    return Date::fromQDateTime(QDateTime(QDate(2026, 1, day), QTime(h, m, s), QTimeZone("Europe/Paris")));
}

QVariant v(Date d) { return QVariant::fromValue(d); }

// Fixes both the zone and the current time, because whether a task is overdue depends on what day
// and hour it is. "Now" is 7 January 2026 at 12:00 in Paris for each test.
class CalendarItemTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        clock = std::make_unique<km::test::TestClock>(paris(7, 12).seconds()); // Wednesday noon
        bxcoding::registerSnapshotClasses();
    }
    void TearDown() override
    {
        // Clock and pin are released in the reverse order of SetUp, before the base fixture is
        // torn down.
        clock.reset();
        pin.reset();
        ContainerTest::TearDown();
    }
    // An absent date is left out of the map instead of being stored as an empty value, while the
    // two time flags are present in each dictionary, even when they are false.
    static QVariantMap taskDictionary(std::optional<Date> start, bool startTimed, std::optional<Date> due, bool dueTimed)
    {
        QVariantMap d{{kObjectType, kTaskType},
                      {kStartDateIncludesTimeInteger, startTimed},
                      {kDueDateIncludesTime, dueTimed}};
        if (start)
            d.insert(kStartDateInternal, v(*start));
        if (due)
            d.insert(kEndDateInternal, v(*due));
        return d;
    }
    // Sends an item through an archive and back, admitting only the listed classes. The result is
    // null when decoding is refused, and also when the decoded object is not a calendar item, so
    // callers test it before use.
    static std::shared_ptr<BXCalendarItem> decoded(const BXCalendarItem &item)
    {
        const QByteArray data = km::KeyedArchiver::archivedData(item);
        return std::dynamic_pointer_cast<BXCalendarItem>(BXIntermediaryObject::unarchivedSnapshot(
            data, {BXCalendarItem::kArchiveClassName, BXEvent::kArchiveClassName, BXAlarm::kArchiveClassName,
                   BXTag::kArchiveClassName, BXCalendar::kArchiveClassName, BXRecurrenceRule::kArchiveClassName}));
    }

    std::unique_ptr<km::test::TimeZonePin> pin;
    std::unique_ptr<km::test::TestClock> clock;
};

TEST_F(CalendarItemTest, FreshItemIsAnEventInTheDictionaryForm)
{
    auto item = BXCalendarItem::init();
    ASSERT_TRUE(item->hasEventDictionary());
    EXPECT_TRUE(item->calendarItemIsEvent());
    EXPECT_EQ(item->calendarItemClass(), kEventType);
    EXPECT_FALSE(item->isInserted());
    // The identifier lives in the dictionary too, and both places have to agree from the start.
    EXPECT_EQ(item->eventDictionary()->value(kAlmanderID).value<AlmanderID>(), item->almanderID());
    EXPECT_FALSE(item->calendarItemIsTravelEvent());
    // Unknown kinds are not classes.
    item->setEventDictionary(QVariantMap{{kObjectType, QStringLiteral("KMProject")}});
    EXPECT_EQ(item->calendarItemClass(), QString());
}

TEST_F(CalendarItemTest, TaskRulesReadTheDictionary)
{
    // A task is all-day when it has a due date without a time; with no date at all it is not. The
    // one combination that cannot be moved is a date-only start with a timed due date. A date-only
    // due date lasts through its day, so the 7th is not overdue at noon on the 7th, though its
    // stored midnight has passed, whereas a due time of 11:00 is.
    struct Case {
        const char *name;
        QVariantMap dictionary;
        bool allDay, canMove, overdue;
    } cases[] = {
        {"date-only due only", taskDictionary(std::nullopt, false, paris(9), false), true, true, false},
        {"timed due, no start", taskDictionary(std::nullopt, false, paris(9, 17), true), false, true, false},
        {"date-only start, timed due", taskDictionary(paris(5), false, paris(9, 17), true), false, false, false},
        {"neither date", taskDictionary(std::nullopt, false, std::nullopt, false), false, true, false},
        {"date-only due today: not overdue today", taskDictionary(std::nullopt, false, paris(7), false), true, true, false},
        {"date-only due yesterday: overdue", taskDictionary(std::nullopt, false, paris(6), false), true, true, true},
        {"timed due an hour ago", taskDictionary(std::nullopt, false, paris(7, 11), true), false, true, true},
    };
    for (const Case &c : cases) {
        auto item = BXCalendarItem::initWithItemDictionary(c.dictionary);
        EXPECT_EQ(item->calendarItemIsAllDay(), c.allDay) << c.name;
        EXPECT_EQ(item->canMoveTask(), c.canMove) << c.name;
        EXPECT_EQ(item->calendarItemIsOverdue(), c.overdue) << c.name;
    }
    // Same due date as the overdue row above, so the completion date alone changes the answer.
    QVariantMap done = taskDictionary(std::nullopt, false, paris(6), false);
    done.insert(kCompletedDate, v(paris(6, 9)));
    EXPECT_FALSE(BXCalendarItem::initWithItemDictionary(done)->calendarItemIsOverdue());
}

TEST_F(CalendarItemTest, MutableItemKeepsDerivedEntriesInStep)
{
    auto item = BXCalendarItem::init()->mutableCopy();
    item->setCalendarItemStartTime(paris(5, 10));
    item->setCalendarItemEndTime(paris(5, 11, 30));
    EXPECT_FALSE(item->calendarItemIsAllDayOrMultiDay());
    // The flag decides whether the other end follows. From 10:00 to 11:30, a start moved to 14:00
    // takes the end to 15:30; moved again to 13:00 without the flag, it leaves 15:30 alone and the
    // item grows to 150 minutes.
    item->setCalendarItemStartTimeKeepDuration(paris(5, 14), true);
    EXPECT_EQ(item->calendarItemEndTime(), paris(5, 15, 30));
    item->setCalendarItemStartTimeKeepDuration(paris(5, 13), false);
    EXPECT_EQ(item->calendarItemEndTime(), paris(5, 15, 30));
    // The same rule works backwards from the end: 13:00 to 15:30 lasts 150 minutes, so an end at
    // 16:30 on the 6th puts the start at 14:00 that day.
    item->setCalendarItemEndTimeKeepDuration(paris(6, 16, 30), true);
    EXPECT_EQ(item->calendarItemStartTime(), paris(6, 14));
    item->setCalendarItemEndTime(paris(7, 12));
    EXPECT_TRUE(item->calendarItemIsAllDayOrMultiDay()); // now spans days

    // 26 hours dropped on a day: two whole days from that day.
    item->setCalendarItemStartTime(paris(5, 10));
    item->setCalendarItemEndTime(paris(6, 12));
    // The hour of the drop, 15:00, is discarded. The end is the last second of the second day, not
    // midnight of the 10th, which would touch a third day.
    item->setAllDayForDate(paris(8, 15));
    EXPECT_TRUE(item->calendarItemIsAllDay());
    EXPECT_EQ(item->calendarItemStartTime(), paris(8));
    EXPECT_EQ(item->calendarItemEndTime(), paris(9, 23, 59, 59));

    // Clearing the title must leave the item in its dictionary form, since the form decides how it
    // is copied and archived.
    item->setCalendarItemTitle(QString());
    EXPECT_EQ(item->eventDictionary()->value(kTitle).toString(), QStringLiteral(""));
    EXPECT_TRUE(item->isLegacyFormatOfBXCalendarItem());
    // Clearing the colour does not leave the item without one; a colour is still returned.
    item->setCalendarItemColor(std::nullopt);
    EXPECT_TRUE(item->calendarItemColor().has_value());
    // The location entry and its count flag change together: clearing the text turns the flag off
    // and setting one turns it on.
    item->setCalendarItemLocation(QString());
    EXPECT_FALSE(item->eventDictionary()->value(kLocationCountInternal).toBool());
    item->setCalendarItemLocation(QStringLiteral("Room 4"));
    EXPECT_TRUE(item->eventDictionary()->value(kLocationCountInternal).toBool());
    EXPECT_EQ(item->calendarItemLocation(), QStringLiteral("Room 4"));
}

TEST_F(CalendarItemTest, TypedFieldsDerivedValues)
{
    auto item = BXIntermediaryObject::init<BXEvent>();
    EXPECT_EQ(item->startTime(), 6.3113904e10);
    EXPECT_EQ(item->duration(), 0);
    item->setLocations({BXLocation::initWithEKLocationString(QStringLiteral("Harbour"))});
    // The abbreviation is gated by the flag, not by the list of locations. This empty answer is
    // not kept, as the next call, with the flag set, returns text; only then does the value stay
    // fixed, even when the locations are replaced.
    EXPECT_EQ(item->locationAbbreviation(), QStringLiteral("")); // no location flag
    item->setHasLocation(true);
    const QString first = item->locationAbbreviation();
    EXPECT_FALSE(first.isEmpty());
    item->setLocations({BXLocation::initWithEKLocationString(QStringLiteral("Station"))});
    EXPECT_EQ(item->locationAbbreviation(), first); // computed once
    item->setIconString(QStringLiteral("*"));
    item->setTitle(QStringLiteral("Ferry"));
    EXPECT_EQ(item->titleWithIcon(), QStringLiteral("* Ferry"));
}

TEST_F(CalendarItemTest, ArchivesOfBothFormsDecodeEqual)
{
    // Typed form, with its related snapshots.
    auto event = BXIntermediaryObject::init<BXEvent>();
    event->setTitle(QStringLiteral("Concert"));
    event->setStartDate(paris(9, 20));
    event->setEndDate(paris(9, 22));
    event->setItemColor(km::Color::calibratedRGB(0.2, 0.4, 0.6));
    event->setHasAlarm(true);
    auto alarm = BXIntermediaryObject::init<BXAlarm>();
    // Each related snapshot gets a value of its own, so the checks after decoding can tell a
    // restored object from a freshly made default one.
    alarm->setRelativeTrigger(600);
    event->setAlarms({alarm});
    event->setTags({BXTag::initWithTitle(QStringLiteral("music"))});
    auto calendar = BXIntermediaryObject::init<BXCalendar>();
    calendar->setTitle(QStringLiteral("Leisure"));
    event->setCalendar(calendar);
    event->setStartDateTimeZone(km::TimeZone::named(QStringLiteral("Europe/Paris")));
    auto back = std::dynamic_pointer_cast<BXEvent>(decoded(*event));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->hasEventDictionary());
    EXPECT_TRUE(back->isFullyEqualTo(*event));
    ASSERT_EQ(back->alarms().size(), 1);
    EXPECT_EQ(back->alarms().first()->relativeTrigger(), 600);
    ASSERT_EQ(back->tags().size(), 1);
    EXPECT_EQ(back->tags().first()->title(), QStringLiteral("music"));

    // A typed item with an empty title stays typed: copied as itself, archived with typed keys.
    event->setTitle(QString());
    // Copying a typed item gives back the same object, whereas the dictionary form tested below
    // yields a new object with the same identifier. Code that changes a copy cannot treat both
    // forms alike.
    EXPECT_EQ(event->copyItem(), event);
    auto untitled = decoded(*event);
    ASSERT_TRUE(untitled);
    EXPECT_FALSE(untitled->hasEventDictionary());
    EXPECT_EQ(untitled->startDate(), paris(9, 20));

    // Dictionary form: every value class it may hold.
    const AlmanderID id = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    const QVariantMap dictionary{{kObjectType, kTaskType},
                                 {kAlmanderID, QVariant::fromValue(id)},
                                 {kTitle, QStringLiteral("Call back")},
                                 {kItemColor, QVariant::fromValue(km::Color::calibratedRGB(1, 0, 0))},
                                 {kCalendarTimeZone, QVariant::fromValue(*km::TimeZone::named(QStringLiteral("Asia/Tokyo")))},
                                 {kEndDateInternal, v(paris(8, 9))},
                                 {kPriorityInteger, qint64(2)},
                                 {kDueDateIncludesTime, true},
                                 {kFCPriority, QVariant::fromValue(KMCalFCPriority(QStringLiteral("A"), 1))}};
    auto item = BXCalendarItem::initWithItemDictionary(dictionary);
    auto copy = item->copyItem();
    EXPECT_NE(copy, item);
    EXPECT_EQ(copy->almanderID(), id);
    auto round = decoded(*item);
    ASSERT_TRUE(round);
    ASSERT_TRUE(round->hasEventDictionary());
    // Comparing the whole map also catches entries that were dropped or added on the way, not just
    // altered ones.
    EXPECT_EQ(*round->eventDictionary(), dictionary);
    EXPECT_EQ(round->almanderID(), id);
    EXPECT_EQ(round->calendarTimeZone().name(), QStringLiteral("Asia/Tokyo"));
}

TEST_F(CalendarItemTest, HostileDictionariesAreRefused)
{
    // Alarms are among the classes that decoded() admits, so the last row shows that being
    // admitted there does not make a snapshot acceptable as a dictionary value.
    auto alarm = BXIntermediaryObject::init<BXAlarm>();
    // Rows with a wrong value carry a valid kind, and the rows with a bad or missing kind carry a
    // valid title, so each is refused for a single reason.
    struct Case {
        const char *name;
        QVariantMap dictionary;
    } cases[] = {
        {"unknown kind", {{kObjectType, QStringLiteral("KMCalEventTemplate")}, {kTitle, QStringLiteral("x")}}},
        {"no kind", {{kTitle, QStringLiteral("x")}}},
        {"title of the wrong class", {{kObjectType, kEventType}, {kTitle, qint64(5)}}},
        {"start of the wrong class", {{kObjectType, kEventType}, {kStartDateInternal, QStringLiteral("tomorrow")}}},
        {"colour of the wrong class", {{kObjectType, kEventType}, {kItemColor, QStringLiteral("red")}}},
        {"a snapshot inside", {{kObjectType, kEventType}, {QStringLiteral("extra"), QVariant::fromValue<km::CodablePtr>(alarm)}}},
    };
    for (const Case &c : cases) {
        auto item = BXIntermediaryObject::init<BXCalendarItem>();
        // The setter takes the dictionary as it is, and the refusal shows up as a null result of
        // the archive round trip. The item therefore has to go through decoded() for the check to
        // mean anything.
        item->setEventDictionary(c.dictionary);
        EXPECT_EQ(decoded(*item), nullptr) << c.name;
    }
}

} // namespace
