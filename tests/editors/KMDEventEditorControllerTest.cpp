// The event editor on a temporary store: what it supports, loading a stored event and a new one,
// the all-day busy rule, the calendar change (zones, availability, account type, options), the
// EK option states, and the span questions a series asks while it is edited.
#include "editors/KMDEventEditorController.h"

#include "editors/KMDCalendarSelector.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"
#include "EventEditorFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

using km::editors::test::EventEditorTest;
using km::editors::test::kStart;

// A tag comes from the same store but is no event, and a null item must be answered with false.
TEST_F(EventEditorTest, supportsEditableEventsOnly)
{
    ObjectRef<KMCalEvent> own = event(home.get());
    ObjectRef<> tag = ctx()->insert(u"KMTag"_s);
    EXPECT_TRUE(KMDEventEditorController::EditorSupportsItem(own.get()));
    EXPECT_FALSE(KMDEventEditorController::EditorSupportsItem(tag.get()));
    EXPECT_FALSE(KMDEventEditorController::EditorSupportsItem(nullptr));
}

TEST_F(EventEditorTest, loadsAStoredEventWithTheCalendarsZoneWhenItHasNone)
{
    ObjectRef<KMCalEvent> e = event(paris.get());
    // A status other than 0 shows that the value was really read from the event; the editor and
    // the status pane must both report 2.
    e->setBusyStatus(2);
    e->setValue(u"url", u"https://example.org"_s);
    ASSERT_TRUE(store()->saveChanges().isNull());
    KMDEventEditorController *ed = open();
    ed->setupEditorWithEvent(e.get());
    EXPECT_TRUE(ed->setupIsDone());
    EXPECT_FALSE(ed->isNewItem());
    EXPECT_EQ(ed->itemTitle(), u"Standup"_s);
    EXPECT_EQ(km::Date::fromQDateTime(ed->startDate()).seconds(), kStart);
    EXPECT_EQ(km::Date::fromQDateTime(ed->endDate()).seconds(), kStart + 3600);
    // The event itself stores no zone, so both ends take the zone of its calendar.
    EXPECT_EQ(ed->startDateTimeZone(), u"Europe/Paris"_s);
    EXPECT_EQ(ed->endDateTimeZone(), u"Europe/Paris"_s);
    EXPECT_EQ(ed->busyStatus(), 2);
    EXPECT_EQ(ed->URL(), u"https://example.org"_s);
    EXPECT_EQ(ed->calendarAvailabilityMask(), 15u);
    EXPECT_EQ(ed->calendarID(), AlmanderID::AlmanderIDFromObject(paris.get()));
    EXPECT_EQ(ed->calendarPopUp()->currentText(), u"Paris"_s);
    // -1 means that no span has been chosen yet. The series tests below see it replaced by 1 or 2
    // once a question is answered with OK.
    EXPECT_EQ(ed->spanOfChanges(), -1);
    // Monitoring is off because this event does not repeat; for a series the tests below require
    // it to be on.
    EXPECT_FALSE(ed->kvoMonitoringEnabled());
    // The panes see the loaded values through their bindings.
    EXPECT_EQ(ed->timeChooserController()->property("startDateTimeZone").toString(), u"Europe/Paris"_s);
    EXPECT_EQ(ed->subEditorController()->statusChooser()->property("busyStatus").toInt(), 2);
}

TEST_F(EventEditorTest, aNewEventTakesFreeWhenAllDayUntilABusyStatusIsPicked)
{
    // The default must be set before the editor is set up, since the new event takes its calendar
    // from it.
    KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(store(), home.get());
    KMDEventEditorController *ed = open();
    ed->setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date(kStart), true);
    EXPECT_TRUE(ed->isNewItem());
    EXPECT_FALSE(ed->objectID().has_value());
    EXPECT_EQ(ed->originalReferenceTime(), kStart);
    EXPECT_TRUE(ed->originallyRequiredExactTime());
    EXPECT_EQ(ed->calendarID(), AlmanderID::AlmanderIDFromObject(home.get()));
    const int loaded = ed->busyStatus();
    // While no status has been picked, the all-day switch drives it both ways: on gives 1, off
    // gives 0.
    ed->setIsAllDay(true);
    EXPECT_EQ(ed->busyStatus(), 1);
    ed->setIsAllDay(false);
    EXPECT_EQ(ed->busyStatus(), 0);
    ed->setBusyStatus(2);
    // The flag is set apart from the value. With it, turning all-day on leaves 2 in place where it
    // gave 1 before.
    ed->setBusyStatusWasExplicitlySet(true);
    ed->setIsAllDay(true);
    EXPECT_EQ(ed->busyStatus(), 2);
    Q_UNUSED(loaded);
}

// The rule of the previous test is for new events: here all-day goes on and the stored status
// stays 0.
TEST_F(EventEditorTest, anExistingEventKeepsItsBusyStatusWhenAllDayChanges)
{
    ObjectRef<KMCalEvent> e = event(home.get());
    KMDEventEditorController *ed = open();
    ed->setupEditorWithEvent(e.get());
    ed->setIsAllDay(true);
    EXPECT_EQ(ed->busyStatus(), 0);
}

// One calendar change: the event is loaded from one calendar, optionally with a zone of its own,
// and moved to another. expected holds for the start and the end zone alike.
struct ZoneCase {
    const char *name;
    const char *from;  // calendar loaded
    const char *eventZone; // stored on the event, or null
    const char *to;    // calendar chosen
    const char *expected;
};

class CalendarChangeTest : public EventEditorTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(CalendarChangeTest, zonesFollowTheCalendar)
{
    const ZoneCase &c = GetParam();
    const QHash<QString, ObjectRef<>> byName{{u"Home"_s, home}, {u"Paris"_s, paris}, {u"York"_s, york}};
    ObjectRef<KMCalEvent> e = event(byName[QString::fromLatin1(c.from)].get());
    if (c.eventZone) {
        // named() yields an optional that is dereferenced unchecked, so a case must use a zone
        // name known to the system.
        const QVariant zone = QVariant::fromValue(*km::TimeZone::named(QString::fromLatin1(c.eventZone)));
        e->setValue(u"startDateTimeZone", zone);
        e->setValue(u"endDateTimeZone", zone);
        ASSERT_TRUE(store()->saveChanges().isNull());
    }
    KMDEventEditorController *ed = open();
    ed->setupEditorWithEvent(e.get());
    const AlmanderID to = AlmanderID::AlmanderIDFromObject(byName[QString::fromLatin1(c.to)].get());
    // Imitates a pick from the menu. The identifier is set first because selectedMenuItem looks
    // the item up by it, the refill moves the check mark, and calendarSelected then passes the
    // choice on to the editor.
    ed->calendarSelector()->selectCalendarWithAlmanderID(to);
    ed->calendarSelector()->updateCalendarMenu();
    ed->calendarSelector()->calendarSelected(ed->calendarSelector()->selectedMenuItem());
    EXPECT_EQ(ed->calendarID(), to);
    EXPECT_EQ(ed->startDateTimeZone(), QString::fromLatin1(c.expected));
    EXPECT_EQ(ed->endDateTimeZone(), QString::fromLatin1(c.expected));
    EXPECT_EQ(ed->calendarPopUp()->currentText(), QString::fromLatin1(c.to));
    EXPECT_EQ(ed->accountType(), 0);
    // The event does not repeat, so no span question may appear.
    EXPECT_TRUE(prompter->questions.isEmpty());
}

// A zone that came from the old calendar goes with it: Paris to Home drops Europe/Paris. A zone of
// the event's own survives a move to a calendar without one, as Asia/Tokyo does. The case names
// become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Zones, CalendarChangeTest,
    ::testing::Values(ZoneCase{"FloatingToNoZoneStaysFloating", "Home", nullptr, "Home", ""},
                      ZoneCase{"FloatingToZonedTakesTheZone", "Home", nullptr, "York", "America/New_York"},
                      ZoneCase{"CalendarsZoneToNoZoneFloats", "Paris", nullptr, "Home", ""},
                      ZoneCase{"OwnZoneToNoZoneIsKept", "Paris", "Asia/Tokyo", "Home", "Asia/Tokyo"},
                      ZoneCase{"ZonedToZonedTakesTheNew", "Paris", nullptr, "York", "America/New_York"}),
    [](const ::testing::TestParamInfo<ZoneCase> &info) { return std::string(info.param.name); });

// ---- span questions while a series is edited ----

TEST_F(EventEditorTest, anIntervalChangeAsksOnceAndCancelPutsItBackUnasked)
{
    ObjectRef<KMCalEvent> e = event(home.get(), true);
    KMDEventEditorController *ed = open();
    ed->setupEditorWithEvent(e.get());
    ASSERT_TRUE(ed->kvoMonitoringEnabled());
    ASSERT_EQ(ed->recurrenceInterval(), 1);
    // The answer is queued beforehand because the setter raises its question while it runs.
    prompter->answer(1); // Cancel
    ed->setRecurrenceInterval(3);
    ed->setRecurrenceType(2); // same turn: rolled back without a second question
    EXPECT_EQ(prompter->questions.size(), 1);
    // The rollback is carried out later on the main queue, so the old values can be checked only
    // after the queue is drained and Qt's events are processed.
    drainMainQueue();
    QCoreApplication::processEvents();
    EXPECT_EQ(ed->recurrenceInterval(), 1);
    EXPECT_EQ(ed->recurrenceType(), 1);
    EXPECT_EQ(ed->timeChooserController()->property("recurrenceInterval").toInt(), 1);
    // Putting the values back goes through a change as well, and that must not raise a second
    // question.
    EXPECT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(ed->spanOfChanges(), -1);

    prompter->answer(0); // OK
    ed->setRecurrenceInterval(2);
    EXPECT_EQ(ed->spanOfChanges(), 1);
    // The span chosen for the previous change still applies, so this one asks nothing. The two
    // questions counted are the cancelled one and the accepted one.
    ed->setRecurrenceInterval(4);
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_EQ(ed->recurrenceInterval(), 4);
}

TEST_F(EventEditorTest, aCalendarChangeOfASeriesAsksAndCancelSelectsThePreviousCalendar)
{
    ObjectRef<KMCalEvent> e = event(home.get(), true);
    KMDEventEditorController *ed = open();
    ed->setupEditorWithEvent(e.get());
    const AlmanderID homeID = AlmanderID::AlmanderIDFromObject(home.get());
    const AlmanderID yorkID = AlmanderID::AlmanderIDFromObject(york.get());
    // Takes the same three steps as a pick from the menu, so the question arises as it would for a
    // user.
    const auto choose = [&](const AlmanderID &id) {
        ed->calendarSelector()->selectCalendarWithAlmanderID(id);
        ed->calendarSelector()->updateCalendarMenu();
        ed->calendarSelector()->calendarSelected(ed->calendarSelector()->selectedMenuItem());
    };
    prompter->answer(1);
    choose(yorkID);
    drainMainQueue();
    QCoreApplication::processEvents();
    // Cancel has to restore three things together: the calendar identifier, the zone that came
    // with York and the text of the pop-up.
    EXPECT_EQ(ed->calendarID(), homeID);
    EXPECT_EQ(ed->startDateTimeZone(), QString());
    EXPECT_EQ(ed->calendarPopUp()->currentText(), u"Home"_s);
    EXPECT_EQ(ed->spanOfChanges(), -1);

    prompter->answer(0);
    choose(yorkID);
    // Accepting a calendar change gives span 2, whereas accepting an interval change gave 1.
    EXPECT_EQ(ed->spanOfChanges(), 2);
    EXPECT_EQ(ed->calendarID(), yorkID);
    EXPECT_EQ(ed->startDateTimeZone(), u"America/New_York"_s);
    EXPECT_EQ(prompter->questions.size(), 2);
}

// The same kinds of change as in the two series tests, made on an event that does not repeat:
// neither may raise a question.
TEST_F(EventEditorTest, aSingleEventAsksNothing)
{
    ObjectRef<KMCalEvent> e = event(home.get());
    KMDEventEditorController *ed = open();
    ed->setupEditorWithEvent(e.get());
    ed->setRecurrenceInterval(3);
    ed->setCalendarID(AlmanderID::AlmanderIDFromObject(york.get()));
    EXPECT_TRUE(prompter->questions.isEmpty());
}

} // namespace
