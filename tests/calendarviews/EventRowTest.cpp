// Event rows from store events under three zones: texts, zone-shifted times of a calendar three hours
// ahead, past state, colours, time texts and the time block, title write-back, rows from a thread store.
#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "calendarviews/EventRow.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <QMimeData>
#include <gtest/gtest.h>

namespace event_row_test {

using km::Date;
using km::ostore::ObjectRef;

namespace {

// In local time this is 14:00 in Paris, 08:00 in New York and 22:30 on Lord Howe. Adding one hour
// still stays on 9 May everywhere (23:30 on Lord Howe), but adding two does not, so times expected
// "on the day shown" go no further than kNoon + kHour.
constexpr double kNoon = 800020800; // 2026-05-09 12:00 UTC: the same day in all three zones
constexpr double kHour = 3600, kDay = 86400;
// One zone on each side of UTC, and one whose offset is not a whole number of hours, so arithmetic
// that assumes full hours shows up.
const char *const kZones[] = {"Europe/Paris", "America/New_York", "Australia/Lord_Howe"};

// The helpers insert into the store's main context and do not save, so a test that needs stored
// objects calls save() itself once its objects are complete.
class EventRowTest : public km::test::StoreTest {
protected:
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // A null result means success. A failed ASSERT in a helper returns only from the helper, so
    // the test body runs on after the failure is recorded.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    // Without a zone the attribute is left unset, which is a case of its own for the rows.
    ObjectRef<> calendar(std::optional<km::TimeZone> zone = std::nullopt)
    {
        ObjectRef<> c = ctx()->insert(QStringLiteral("KMCalCalendar"));
        c->setValue(u"title", QStringLiteral("Home"));
        if (zone)
            c->setValue(u"timeZone", QVariant::fromValue(*zone));
        return c;
    }
    ObjectRef<KMCalEvent> event(double start, double end, km::ostore::ManagedObject *cal, bool allDay = false)
    {
        ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("Meeting"));
        e->setToOne(u"calendar", cal);
        e->setIsAllDay(allDay);
        e->setStartTime(start);
        e->setEndTime(end);
        // The event is its own root here. SeriesMembers builds the other case, an occurrence whose
        // root is a different event.
        e->setToOne(u"rootItem", e.get());
        return e;
    }
    // Expected texts come from the shared formatters, so the tests check which format and which
    // instant a row picks, not how a locale spells them. Type 7 is expected for a time on the
    // reference day, type 13 for another day or when no reference time is set.
    static QString plain(unsigned type, double t)
    {
        return KMDateFormatterCacheController::sharedController()->formatterForType(type)->stringFromDate(Date(t));
    }
    km::test::TestClock clock{kNoon};
};

// Three calendars cover the zone cases: one in the default zone, one three hours ahead and one
// with no zone.
TEST_F(EventRowTest, TextsAndZoneShiftedTimes)
{
    for (const char *zoneName : kZones) {
        SCOPED_TRACE(zoneName);
        // The pin has to exist before the next line reads the default zone, and it lasts for one
        // round of the loop.
        km::test::TimeZonePin pin{QString::fromLatin1(zoneName)};
        const km::TimeZone here = cachedDefaultTimeZone();
        // The offset is taken at kNoon, so daylight saving is counted in. For Paris this gives
        // 7200 + 10800 = 18000 seconds, five hours ahead of GMT.
        const km::TimeZone ahead = km::TimeZone::forSecondsFromGMT(here.secondsFromGMT(kNoon) + 3 * 3600);
        ObjectRef<> local = calendar(here), away = calendar(ahead), plainCalendar = calendar();

        ObjectRef<KMCalEvent> e = event(kNoon - 2 * kHour, kNoon - kHour, local.get());
        e->setTitle(QStringLiteral("  Standup \n"));
        ObjectRef<> place = ctx()->insert(QStringLiteral("KMLocation"));
        // Outer blanks and line breaks are expected to go, while the break between the two lines
        // turns into a comma and a space.
        place->setValue(u"title", QStringLiteral(" Room 2\nFloor 3 \n"));
        e->setToMany(u"locations", {place});
        ObjectRef<KMCalEvent> shifted = event(kNoon - 2 * kHour, kNoon - kHour, away.get());
        ObjectRef<KMCalEvent> unzoned = event(kNoon + kHour, kNoon + 2 * kHour, plainCalendar.get());
        save();

        const EventRow row = EventRow::eventRowWithEvent(*e);
        EXPECT_EQ(row.title, QStringLiteral("Standup"));
        EXPECT_TRUE(row.hasLocation);
        EXPECT_EQ(row.location, QStringLiteral("Room 2, Floor 3"));
        // A calendar in the default zone and a calendar without a zone must look the same: no zone
        // flag and a null abbreviation.
        for (const EventRow &same : {row, EventRow::eventRowWithEvent(*unzoned)}) {
            EXPECT_FALSE(same.hasTimeZone);
            EXPECT_TRUE(same.timeZoneString().isNull());
        }
        EXPECT_EQ(row.startDate, Date(kNoon - 2 * kHour));

        // Three hours ahead: the times read as the calendar's wall clock, under its abbreviation,
        // and the event is past once its own end has passed.
        EventRow away3 = EventRow::eventRowWithEvent(*shifted);
        EXPECT_TRUE(away3.hasTimeZone);
        // The stored start is kNoon - 2 h and the shift adds 3 h. In Paris the event starts at
        // 12:00 local time, which is 15:00 on the calendar's clock, and kNoon + 1 h formatted in
        // Paris also reads 15:00.
        EXPECT_EQ(away3.startDate, Date(kNoon + kHour));
        EXPECT_EQ(away3.endDate, Date(kNoon + 2 * kHour));
        EXPECT_EQ(away3.timeZoneString(), ahead.abbreviation(kNoon));
        EXPECT_FALSE(away3.timeZoneString().isEmpty());
        // The shifted end, kNoon + 2 h, is still to come. Only the stored end, kNoon - 1 h, has
        // passed, so comparing the shifted endDate with the clock would give the wrong answer.
        EXPECT_TRUE(away3.isInThePast());
        // The block has three lines: zone, start and end. No reference time is set yet, so both
        // times use type 13.
        EXPECT_EQ(away3.attributedTimeStringUsingTimeColorUseColorForTimeZone(km::Color(), false).string(),
                  ahead.abbreviation(kNoon) + u'\n' + plain(13, kNoon + kHour) + u'\n' + plain(13, kNoon + 2 * kHour));
        away3.referenceTime = kNoon;
        EXPECT_EQ(away3.startTimeString(), plain(7, kNoon + kHour));
    }
}

TEST_F(EventRowTest, PastStateColoursAndTimeTexts)
{
    for (const char *zoneName : kZones) {
        SCOPED_TRACE(zoneName);
        km::test::TimeZonePin pin{QString::fromLatin1(zoneName)};
        ObjectRef<> cal = calendar();
        cal->setValue(u"color", QVariant::fromValue(km::Color::calibratedRGB(0, 0, 1)));
        // Midnight depends on the pinned zone, so it is worked out anew in each round, after the
        // pin is set.
        const double today = km::beginningOfDay(Date(kNoon)).seconds();
        // All-day events end one second before midnight. This one therefore ends at the last
        // second of yesterday, and the next one at the last second of today.
        ObjectRef<KMCalEvent> endedYesterday = event(today - kDay, today - 1, cal.get(), true);
        ObjectRef<KMCalEvent> endsToday = event(today, today + kDay - 1, cal.get(), true);
        ObjectRef<KMCalEvent> hourAgo = event(kNoon - 2 * kHour, kNoon - kHour, cal.get());
        ObjectRef<KMCalEvent> fromYesterday = event(kNoon - kDay, kNoon + kHour, cal.get());
        save();

        // The reference time is the day the list shows. The same ended event is past on today's
        // list and with no reference time (0), but not on tomorrow's list.
        struct Case {
            const char *name;
            KMCalEvent *event;
            double referenceTime;
            bool past;
        } cases[] = {
            {"all-day, ended yesterday", endedYesterday.get(), kNoon, true},
            {"all-day, ends today", endsToday.get(), kNoon, false},
            {"ended an hour ago, list shows today", hourAgo.get(), kNoon, true},
            {"ended an hour ago, list shows tomorrow", hourAgo.get(), kNoon + kDay, false},
            {"ended an hour ago, no reference time", hourAgo.get(), 0, true},
            {"runs on", fromYesterday.get(), kNoon, false},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EventRow row = EventRow::eventRowWithEvent(*c.event);
            // Reference time and past style are set after the row is built, so past state and
            // colours must follow the row's current fields and not values fixed at creation.
            row.referenceTime = c.referenceTime;
            EXPECT_EQ(row.isInThePast(), c.past);
            for (qint64 style : {1, 3}) {
                row.pastAppointmentStyle = style;
                // Fading needs both a past event and style 3. Style 1 leaves the colours at full
                // alpha even for a past event.
                const double alpha = c.past && style == 3 ? 0.35 : 1.0;
                // The three colours all derive from the calendar's blue, so a full blue component
                // shows that fading changes the alpha and not the hue.
                for (const km::Color &color : {row.titleColor(), row.locationColor(), row.timeColor()}) {
                    EXPECT_DOUBLE_EQ(color.alpha(), alpha);
                    EXPECT_DOUBLE_EQ(color.blue(), 1.0);
                }
            }
        }

        // A start on the day shown is a time; an earlier day gives day and month.
        EventRow running = EventRow::eventRowWithEvent(*fromYesterday);
        running.referenceTime = kNoon;
        EXPECT_EQ(running.startTimeString(), plain(13, kNoon - kDay));
        EXPECT_EQ(running.endTimeString(), plain(7, kNoon + kHour));
        const km::StyledText block = running.attributedTimeStringUsingTimeColorUseColorForTimeZone(km::Color(), true);
        EXPECT_EQ(block.string(), plain(13, kNoon - kDay) + u'\n' + plain(7, kNoon + kHour));
        // Fatal on a mismatch, because the next lines index both runs. The start is bold and the
        // end is plain.
        ASSERT_EQ(block.runs().size(), 2);
        EXPECT_EQ(block.runs()[0].font->face, km::FontSpec::Face::BoldSystem);
        EXPECT_EQ(block.runs()[1].font->face, km::FontSpec::Face::System);
        EXPECT_EQ(block.alignment(), km::StyledText::Alignment::Right);
    }
}

// Nothing is saved in this test, so the rows are built from objects that exist only in the
// context.
TEST_F(EventRowTest, SeriesMembers)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    ObjectRef<> cal = calendar();
    ObjectRef<KMCalEvent> root = event(kNoon - kDay, kNoon - kDay + kHour, cal.get());
    auto rule = ctx()->insertAs<KMCalRecurrenceRule>(QStringLiteral("KMCalRecurrenceRule"));
    rule->setRecurrenceType(0);
    rule->setInterval(1);
    root->setRecurrenceRuleFixRule(rule.get(), false);
    auto occurrence = ctx()->insertAs<KMCalEventOccurrence>(QStringLiteral("KMCalEventOccurrence"));
    occurrence->setToOne(u"rootItem", root.get());
    // The occurrence carries the series' start, a day before kNoon, next to its own occurrence
    // date. The two differ on purpose, so the last check can tell which of them the row shows.
    occurrence->setStartDate(root->startDate());
    occurrence->setOccurrenceDate(Date(kNoon));
    occurrence->setEndDate(Date(kNoon + kHour));
    occurrence->setToOne(u"recurrenceRule", rule.get());
    auto exception = ctx()->insertAs<KMCalEventException>(QStringLiteral("KMCalEventException"));
    // Once detached, the event counts as broken out of the series and no longer as recurring. The
    // two flags are never both set in these cases.
    exception->makeExceptionFromEvent(occurrence.get());

    struct Case {
        const char *name;
        KMCalEvent *event;
        bool recurrence, broken;
    } cases[] = {
        {"root", root.get(), true, false},
        {"detached occurrence", exception.get(), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EventRow row = EventRow::eventRowWithEvent(*c.event);
        EXPECT_EQ(row.hasRecurrence, c.recurrence);
        EXPECT_EQ(row.hasBrokenRecurrence, c.broken);
    }
    // An occurrence shows its own occurrence date.
    EXPECT_EQ(EventRow::eventRowWithEvent(*occurrence).startDate, Date(kNoon));
}

TEST_F(EventRowTest, TitleWriteBackAndFileNames)
{
    ObjectRef<> cal = calendar();
    ObjectRef<KMCalEvent> one = event(kNoon, kNoon + kHour, cal.get()), two = event(kNoon, kNoon + kHour, cal.get());
    save();
    EventRow row = EventRow::eventRowWithEvent(*one);
    // Setting the title by key path writes to the event and saves at once, hence no pending
    // changes afterwards. The location is refused with false.
    EXPECT_TRUE(row.setValueForKeyPath(QStringLiteral("title"), QStringLiteral("Renamed")));
    EXPECT_EQ(one->title(), QStringLiteral("Renamed"));
    EXPECT_FALSE(store()->hasChanges());
    EXPECT_FALSE(row.setValueForKeyPath(QStringLiteral("location"), QStringLiteral("Elsewhere")));

    QList<EventRow> rows = EventRow::eventRowsWithEvents({one.get(), two.get()});
    // Assigning the field changes only the row. The events get the new titles from the batch
    // update below, which also saves.
    rows[0].title = QStringLiteral("First");
    rows[1].title = QStringLiteral("Second");
    EventRow::batchUpdateDatabaseWithCurrentValuesInEventRows(rows);
    EXPECT_EQ(one->title(), QStringLiteral("First"));
    EXPECT_EQ(two->title(), QStringLiteral("Second"));
    EXPECT_FALSE(store()->hasChanges());

    // A title of 251 letters is cut to 200 before the extension is added, so the name is 204
    // characters long.
    row.title = QString(251, u'a');
    EXPECT_EQ(row.filePromiseProviderFileNameForType(QString()), QString(200, u'a') + QStringLiteral(".ics"));
    // The caller owns the returned object, so it goes straight into a unique_ptr.
    const std::unique_ptr<QMimeData> provider(row.filePromiseProvider());
    ASSERT_TRUE(provider);
    EXPECT_TRUE(provider->formats().contains(QStringLiteral("text/uri-list")));
}

TEST_F(EventRowTest, RowsBuiltOnAThreadStoreOutliveIt)
{
    km::test::TimeZonePin pin{QStringLiteral("Europe/Paris")};
    ObjectRef<> cal = calendar();
    ObjectRef<KMCalEvent> e = event(kNoon, kNoon + kHour, cal.get());
    // The event must be saved before the block runs, because the thread store looks it up by its
    // identifier.
    save();
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(e.get());
    QList<EventRow> rows;
    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        // The event found here belongs to the thread store. Only the rows leave the block, and the
        // checks after it read them without that store, so a row must hold its own values.
        auto *found = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::fetchObjectWithID(threadStore, id));
        rows = EventRow::eventRowsWithEvents({found});
    });
    ASSERT_EQ(rows.size(), 1);
    rows[0].referenceTime = kNoon;
    EXPECT_EQ(rows[0].title, QStringLiteral("Meeting"));
    EXPECT_EQ(rows[0].startTimeString(), plain(7, kNoon));
    EXPECT_FALSE(rows[0].isInThePast());
}

} // namespace

} // namespace event_row_test
