// The event row menu over a store in Paris and New York with a weekly series (with an exception),
// read-only, travel and Google calendars and an event with attendees: the enabling rules as a
// table, the menu's refresh over selections, and the actions by the store state they leave and
// the questions the scripted prompter was asked.
#include "calendarviews/EventRowMenuController.h"

#include "app/BXMenuController.h"
#include "app/IDesktopOpener.h"
#include "calendarviews/IMeetingRequests.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalTask.h"
#include "model/KMLocation.h"
#include "model/KMTemplate.h"
#include "platform/base/KMLocalizedString.h"
#include "series/SeriesTestSupport.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreOccurrenceCache.h"
#include "support/ScriptedPrompter.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QUrlQuery>
#include <QWidget>
#include <gtest/gtest.h>

namespace event_row_menu_controller_test {

namespace {

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;
using km::test::kDay;
using km::test::kJan1At10;
using Summary = EventRowMenuController::SelectionSummary;

// ---- the rules ----

TEST(EventRowMenuRules, Table)
{
    // The summary stands in for a real selection, so the rules can be checked without a store or a
    // menu.
    struct Case {
        const char *name;
        Summary s; // count, travel, read-only, event to paste, mappable
        QStringList enabled;
    };
    // A travel event overrides the rest: with a count of 1 and a place, just paste: is left, and
    // even other: goes off. A single read-only event among two is enough to take delete: away
    // while copy: and duplicate: stay.
    const Case cases[] = {
        {"nothing selected", {0, false, false, false, false}, {QStringLiteral("other:")}},
        {"nothing selected, an event to paste", {0, false, false, true, false},
         {QStringLiteral("paste:"), QStringLiteral("other:")}},
        {"one event with a place", {1, false, false, false, true},
         {QStringLiteral("copy:"), QStringLiteral("delete:"), QStringLiteral("duplicate:"), QStringLiteral("convertToTask:"),
          QStringLiteral("makeTrigger:"), QStringLiteral("mapLocation:"), QStringLiteral("other:")}},
        {"two events, one read-only, no place", {2, false, true, false, false},
         {QStringLiteral("copy:"), QStringLiteral("duplicate:"), QStringLiteral("other:")}},
        {"a travel event: only paste", {1, true, false, true, true}, {QStringLiteral("paste:")}},
    };
    // The enabled list is collected in this order and compared as a list, so each expected list in
    // the table must follow the same order. cut: and share: are asked about in each case and
    // expected in none, which pins them as disabled.
    const QStringList actions{QStringLiteral("copy:"),        QStringLiteral("cut:"),           QStringLiteral("paste:"),
                              QStringLiteral("delete:"),      QStringLiteral("duplicate:"),     QStringLiteral("convertToTask:"),
                              QStringLiteral("makeTrigger:"), QStringLiteral("mapLocation:"),   QStringLiteral("share:"),
                              QStringLiteral("other:")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList enabled;
        for (const QString &a : actions)
            if (EventRowMenuController::isActionEnabled(a, c.s))
                enabled << a;
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(EventRowMenuMap, AddressesAreHttpsWithTheTextAsOneValue)
{
    // With coordinates the address carries a marker position written with six decimals, so 2.2945
    // becomes 2.294500.
    const QUrl at = EventRowMenuController::mapURLForLocation(48.8584, 2.2945, QStringLiteral("Tower"), QStringLiteral("Champ de Mars"));
    EXPECT_EQ(at.scheme(), QStringLiteral("https"));
    EXPECT_EQ(QUrlQuery(at).queryItemValue(QStringLiteral("mlat")), QStringLiteral("48.858400"));
    EXPECT_EQ(QUrlQuery(at).queryItemValue(QStringLiteral("mlon")), QStringLiteral("2.294500"));

    // Coordinates 0, 0 count as no position, and the title and address become a text search,
    // joined by a comma. The characters &, =, # and ? have a meaning in an address; left unescaped
    // they would split the value or start a fragment.
    const QUrl search = EventRowMenuController::mapURLForLocation(0, 0, QStringLiteral("A&B=C#D"), QStringLiteral("1 Main St?x"));
    EXPECT_EQ(search.scheme(), QStringLiteral("https"));
    EXPECT_TRUE(search.fragment().isEmpty());
    const QUrlQuery query(search);
    // One item and an empty fragment prove that the text stayed a single value.
    EXPECT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("A&B=C#D, 1 Main St?x"));

    // Valid coordinates are not enough: without an address the result is an empty URL.
    EXPECT_TRUE(EventRowMenuController::mapURLForLocation(1, 1, QStringLiteral("x"), QString()).isEmpty());
    // Latitude ends at 90 degrees, so 91 is refused although the title and address could have been
    // searched for.
    EXPECT_TRUE(EventRowMenuController::mapURLForLocation(91, 1, QStringLiteral("x"), QStringLiteral("y")).isEmpty());
}

// ---- the store fixture ----

class RecordingDelegate : public EventRowMenuControllerDelegate {
public:
    // Null until a test sets a window. The convert test does so to get its question as a sheet
    // instead of a modal one.
    QWidget *delegateWindow() override { return window; }
    void paste(QAction *) override { ++pastes; }
    // Each report adds one entry to both lists, so deleted[i] and spans[i] belong to the same
    // call, and a missing or doubled report shows up in their lengths.
    void eventRowMenuControllerDidDeleteEventsWithSpan(EventRowMenuController *, const QList<AlmanderID> &ids,
                                                       qint64 span) override
    {
        deleted << ids;
        spans << span;
    }
    QWidget *window = nullptr;
    int pastes = 0;
    QList<QList<AlmanderID>> deleted;
    QList<qint64> spans;
};

// Stands for the mail account. canSend switches it on or off, and each request is kept as the type
// and the event's ID, such as "1 <id>", so a test can compare plain strings.
class FakeMeetingRequests : public IMeetingRequests {
public:
    bool canSendMeetingRequest() override { return canSend; }
    void sendMeetingRequestForType(const QList<AlmanderID> &events, int type) override
    {
        for (const AlmanderID &e : events)
            sent << QStringLiteral("%1 %2").arg(type).arg(e.stringValue());
    }
    bool canSend = true;
    QStringList sent;
};

// Keeps the addresses instead of opening a browser.
class FakeOpener : public IDesktopOpener {
public:
    void openURL(const QUrl &url) override { opened << url; }
    QList<QUrl> opened;
};

// One store, menu controller and prompter per test. A test makes its events, saves, selects them
// with menuFor(), queues the prompter's answers and then calls an action. show() is needed in
// between when the menu items themselves are looked at.
class EventMenuTest : public km::test::SeriesTest {
protected:
    void SetUp() override
    {
        SeriesTest::SetUp();
        prompter = km::test::ScriptedPrompter::install();
        // The clipboard outlives a single test; an event left on it would enable Paste in the next
        // one.
        QGuiApplication::clipboard()->clear();
        home = calendar("Home");
        work = calendar("Work");
        readOnly = calendar("Holidays");
        readOnly->setValue(u"readOnly", true);
        // Events in this calendar are the ones that make the controller report a travel item.
        travel = ctx()->insert(QStringLiteral("KMInternalCalendar"));
        travel->setValue(u"title", QStringLiteral("Travel"));
        travel->setValue(u"internalID", 2);
        // The sync account linked to the calendar is what makes its events Google events; the
        // title plays no part.
        ObjectRef<> google = ctx()->insert(QStringLiteral("KMSyncAccountGoogleCalendar"));
        googleCalendar = calendar("Google");
        googleCalendar->setToMany(u"syncAccounts", {google});

        weekly = series(1);
        weekly->setTitle(QStringLiteral("Standup"));
        weekly->setToOne(u"calendar", home.get());
        // Week 2 moved by an hour.
        exception(weekly.get(), kJan1At10 + 14 * kDay, false, 3600);
        save();
        // This stores the occurrence rows that week() looks up. The range of 70 days is ten weeks,
        // enough for the tests, which go up to week 5.
        KMCalCalendarStoreOccurrenceCache::expandEvent(store(), weekly.get(), Date(kJan1At10), Date(kJan1At10 + 70 * kDay));
        save();
    }
    void TearDown() override
    {
        // The tests register fakes that live on their own stack, and a mover that captures a local
        // list by reference. These are gone by now, so the registrations must be cleared before
        // anything else can call them.
        km::test::ScriptedPrompter::uninstall();
        IMeetingRequests::setRegistered(nullptr);
        IDesktopOpener::setRegistered(nullptr);
        EventRowMenuController::setCalendarMover(nullptr);
        QGuiApplication::clipboard()->clear();
        // An answer still queued means that an expected question was not asked, which a test
        // looking only at the store could miss.
        EXPECT_EQ(prompter->pendingAnswers(), 0) << "answers left over";
        SeriesTest::TearDown();
    }
    // ASSERT_TRUE needs a function returning void and leaves only this one, so after a failed save
    // the failure is recorded and the calling test still goes on.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    // The calendar is only inserted here; the caller has to save.
    ObjectRef<> calendar(const char *title)
    {
        ObjectRef<> c = ctx()->insert(QStringLiteral("KMCalCalendar"));
        c->setValue(u"title", QString::fromLatin1(title));
        return c;
    }
    // One hour long, by default starting two hours after the weekly series' first start. The event
    // is its own root item, as it belongs to no series. The caller saves before taking its ID with
    // idOf().
    ObjectRef<KMCalEvent> single(const QString &title, ManagedObject *cal, double start = kJan1At10 + 2 * 3600)
    {
        auto e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setToOne(u"calendar", cal);
        e->setStartTime(start);
        e->setEndTime(start + 3600);
        e->setToOne(u"rootItem", e.get());
        return e;
    }
    // An attendee alone raises no question on deletion; it takes a mail account or a Google
    // calendar as well.
    void addAttendee(KMCalEvent *e)
    {
        auto *a = static_cast<KMCalAttendee *>(ctx()->insert(QStringLiteral("KMCalAttendee")).get());
        a->setCommonName(QStringLiteral("Ann"));
        a->setEmail(QStringLiteral("ann@example.org"));
        e->addToMany(u"attendees", a);
    }
    // The stored occurrence row of the weekly series in week n.
    KMCalEvent *week(int n)
    {
        // Rows are matched by their scheduled time, with a second of tolerance for the double:
        // week 4 is kJan1At10 + 28 days. Counting in fixed days works only while no clock change
        // falls in between. Null means that the row was deleted or that the series is not expanded
        // at that week.
        for (const auto &o : weekly->toMany(u"occurrences")) {
            auto *e = dynamic_cast<KMCalEvent *>(o.get());
            if (e && o->isKindOfEntity(u"KMCalEventOccurrence") && !o->isDeleted() &&
                std::abs(e->occurrenceTime() - (kJan1At10 + n * 7 * kDay)) < 1)
                return e;
        }
        return nullptr;
    }
    static AlmanderID idOf(const ManagedObject *o) { return AlmanderID::AlmanderIDFromObject(o); }
    // The controller reports and deletes by ID, and the test sets that ID on the row itself.
    static EventRow rowOf(const KMCalEvent *e)
    {
        EventRow row = EventRow::eventRowWithEvent(*e);
        row.almanderID = idOf(e);
        return row;
    }
    // This asks the store by ID, so it can be used after the event is gone. Take the ID before
    // deleting, not from the deleted object.
    bool exists(const AlmanderID &id) { return KMCalCalendarStoreLookups::objectExistsForID(store(), id); }
    // The rows keep the order of the list, and some results depend on it, such as the order of the
    // moves. Selecting does not refresh the menu; that takes show().
    EventRowMenuController &menuFor(const QList<const KMCalEvent *> &events)
    {
        QList<EventRow> rows;
        for (const KMCalEvent *e : events)
            rows << rowOf(e);
        controller.setEventRows(rows);
        return controller;
    }
    // Items are found by the action string in their data, which does not change with the language
    // of the menu. The result is null if the menu has no such item.
    QAction *item(const QString &action)
    {
        for (QAction *a : controller.menu()->actions())
            if (a->data().toString() == action)
                return a;
        return nullptr;
    }
    // The submenu carries a numeric tag instead of an action string, so both the submenu and the
    // tag are checked.
    QAction *calendarsItem()
    {
        for (QAction *a : controller.menu()->actions())
            if (a->menu() && a->data().toInt() == EventRowMenuController::kMoveToCalendarTag)
                return a;
        return nullptr;
    }
    // This lists what a user could pick, in menu order. The submenu has no action string and
    // appears as "calendars".
    QStringList enabledItems()
    {
        QStringList out;
        for (QAction *a : controller.menu()->actions())
            if (a->isEnabled() && a->isVisible() && !a->isSeparator())
                out << (a->menu() ? QStringLiteral("calendars") : a->data().toString());
        return out;
    }
    // The refresh hangs on this signal, so sending it updates the items without opening a menu on
    // screen.
    void show() { emit controller.menu()->aboutToShow(); }

    // This reference keeps the prompter alive after uninstall(), which TearDown() relies on when
    // it counts the answers left.
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    ObjectRef<> home, work, readOnly, travel, googleCalendar;
    ObjectRef<KMCalEvent> weekly;
    EventRowMenuController controller;
    RecordingDelegate delegate;
};

TEST_F(EventMenuTest, RefreshMarksTravelAndTheCommonCalendar)
{
    // Pairs of calendar and event, in the order in which the mover receives them.
    QList<std::pair<AlmanderID, AlmanderID>> moved;
    auto lunch = single(QStringLiteral("Lunch"), home.get());
    auto review = single(QStringLiteral("Review"), work.get());
    auto flight = single(QStringLiteral("Flight"), travel.get());
    save();

    // Without the event editor's move the calendars item is hidden.
    menuFor({lunch.get()});
    show();
    EXPECT_FALSE(calendarsItem()->isVisible());

    // The mover is looked at on each refresh, so registering it takes effect with the next show()
    // and needs no new selection.
    EventRowMenuController::setCalendarMover([&](const AlmanderID &cal, const AlmanderID &ev) { moved.append({cal, ev}); });
    show();
    ASSERT_TRUE(calendarsItem()->isVisible());
    ASSERT_NE(controller.calendarSelector(), nullptr);
    // With a single event, or several in one calendar, the common calendar is the chosen one.
    EXPECT_EQ(controller.calendarSelector()->selectedCalendarID(), idOf(home.get()));
    EXPECT_EQ(controller.calendarSelector()->selectedMenuItem()->text(), QStringLiteral("Home"));

    // Two calendars: none is chosen; picking one moves every selected event.
    menuFor({lunch.get(), review.get()});
    show();
    EXPECT_TRUE(controller.calendarSelector()->selectedCalendarID().isNull());
    EXPECT_EQ(controller.calendarSelector()->selectedMenuItem(), nullptr);
    for (QAction *a : calendarsItem()->menu()->actions())
        if (a->text() == QStringLiteral("Work"))
            a->trigger();
    // One call per event, in the order of the selection, each with the picked calendar first.
    EXPECT_EQ(moved, (QList<std::pair<AlmanderID, AlmanderID>>{{idOf(work.get()), idOf(lunch.get())},
                                                               {idOf(work.get()), idOf(review.get())}}));

    // A travel event leaves only Paste, and only with an event on the clipboard.
    menuFor({lunch.get(), flight.get()});
    show();
    EXPECT_TRUE(controller.containsTravelItem());
    // One travel event is enough to disable the items for the ordinary event beside it. With the
    // clipboard still empty, not even Paste is left.
    EXPECT_EQ(enabledItems(), QStringList{});
    // This puts an event on the clipboard without using the menu, whose Copy is disabled for this
    // selection.
    BXMenuController::copyItemRows({idOf(lunch.get())});
    show();
    EXPECT_EQ(enabledItems(), QStringList{QStringLiteral("paste:")});
    // Setting the selection again clears the mark until the next refresh.
    menuFor({lunch.get()});
    EXPECT_FALSE(controller.containsTravelItem());
    show();
    // Lunch has no location, so mapLocation: is missing from the list.
    EXPECT_EQ(enabledItems(), (QStringList{QStringLiteral("copy:"), QStringLiteral("paste:"), QStringLiteral("delete:"),
                                           QStringLiteral("duplicate:"), QStringLiteral("convertToTask:"),
                                           QStringLiteral("makeTrigger:"), QStringLiteral("calendars")}));
    controller.setDelegate(&delegate);
    // The controller does not paste by itself but hands the action on to its delegate.
    item(QStringLiteral("paste:"))->trigger();
    EXPECT_EQ(delegate.pastes, 1);

    // Nothing selected: no copy, delete or duplicate; deleting asks nothing.
    controller.setEventRows({});
    show();
    EXPECT_FALSE(item(QStringLiteral("copy:"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("delete:"))->isEnabled());
    // An empty list differs from an empty optional: here there was nothing to delete, whereas an
    // empty optional says that the deletion was refused or cancelled.
    EXPECT_EQ(controller.deleteItems(), std::optional<QList<AlmanderID>>(QList<AlmanderID>{}));
    EXPECT_TRUE(prompter->questions.isEmpty());
}

TEST_F(EventMenuTest, DeleteConfirmationsByKindAndCount)
{
    // The answer is the button's index: 0 is OK and 1 is Cancel. otherItems tells the controller
    // that something besides events is selected, and that turns even a single event's question
    // into the one for several items.
    struct Case {
        const char *name;
        int events;
        bool otherItems;
        int answer;
        const char *message, *informative;
        bool deleted;
    };
    const Case cases[] = {
        {"one event", 1, false, 0, "Delete Event", "Are you sure you want to delete this event?", true},
        {"two events", 2, false, 0, "Delete Items", "Delete Items Text", true},
        {"one and a task", 1, true, 0, "Delete Items", "Delete Items Text", true},
        {"cancelled", 1, false, 1, "Delete Event", "Are you sure you want to delete this event?", false},
    };
    controller.setDelegate(&delegate);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter->questions.clear();
        delegate.deleted.clear();
        QList<const KMCalEvent *> events;
        // The IDs are collected up front because the events may be gone when the result is
        // checked.
        QList<AlmanderID> ids;
        for (int i = 0; i < c.events; ++i) {
            auto e = single(QStringLiteral("Plain %1").arg(i), home.get());
            addAttendee(e.get()); // attendees, but no mail account and no Google: no attendee question
            events << e.get();
        }
        save();
        // This runs after the save, so the IDs are those of stored events.
        for (const KMCalEvent *e : events)
            ids << idOf(e);
        menuFor(events);
        controller.setOtherItemsAreSelected(c.otherItems);
        prompter->answer(c.answer);
        const std::optional<QList<AlmanderID>> result = controller.deleteItems();
        // Exactly one question: the attendees added above must not bring up a second one.
        ASSERT_EQ(prompter->questions.size(), 1);
        EXPECT_EQ(prompter->questions[0].message, QString::fromLatin1(c.message));
        EXPECT_EQ(prompter->questions[0].informativeText, QString::fromLatin1(c.informative));
        EXPECT_EQ(prompter->questions[0].buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
        if (c.deleted) {
            EXPECT_EQ(result, std::optional(ids));
            EXPECT_EQ(delegate.deleted, QList<QList<AlmanderID>>{ids});
            // Plain events are reported with span 0, the same value as for a single occurrence of
            // a series.
            EXPECT_EQ(delegate.spans, QList<qint64>{0});
            delegate.spans.clear();
        } else {
            EXPECT_FALSE(result);
            EXPECT_TRUE(delegate.deleted.isEmpty());
        }
        // This checks both directions: deleted events are gone, and after Cancel they are all
        // still there.
        for (const AlmanderID &id : ids)
            EXPECT_EQ(exists(id), !c.deleted);
    }
}

TEST_F(EventMenuTest, ReadOnlyStopsTheDeletionBeforeAnyOtherQuestion)
{
    auto holiday = single(QStringLiteral("Holiday"), readOnly.get());
    auto lunch = single(QStringLiteral("Lunch"), home.get());
    save();
    controller.setDelegate(&delegate);
    // The read-only event comes second on purpose. The refusal must come before the first event is
    // touched, so lunch has to survive as well.
    menuFor({lunch.get(), holiday.get()});
    prompter->answer(0);
    // The OK button only closes the notice; the result is still an empty optional.
    EXPECT_FALSE(controller.deleteItems());
    EXPECT_EQ(prompter->transcript(), QStringList{QStringLiteral("Read Only | OK")});
    EXPECT_EQ(prompter->questions[0].informativeText, QStringLiteral("Cannot Delete Read Only Items"));
    EXPECT_TRUE(exists(idOf(lunch.get())));
    EXPECT_TRUE(delegate.deleted.isEmpty());
}

TEST_F(EventMenuTest, SpanOneFromAnOccurrenceKeepsTheEarlierOnesAndTheRootOffersAll)
{
    KMCalEvent *fourth = week(4);
    ASSERT_NE(fourth, nullptr);
    // The ID is taken while the row still exists, as the deletion removes it.
    const AlmanderID fourthID = idOf(fourth);
    controller.setDelegate(&delegate);
    menuFor({fourth});
    prompter->press(QStringLiteral("Delete Future Occurrences"));
    EXPECT_EQ(controller.deleteItems(), std::optional(QList<AlmanderID>{fourthID}));
    // The span question only: no confirmation after it.
    EXPECT_EQ(prompter->transcript(),
              QStringList{QStringLiteral("Delete Recurring Event | Delete This Occurrence, Delete Future Occurrences, "
                                         "Delete All Occurrences, Cancel")});
    // Span 1 stands for this and the later occurrences, where 0 is a single one.
    EXPECT_EQ(delegate.spans, QList<qint64>{1});
    ASSERT_TRUE(weekly->recurrenceRule()->recurrenceEnd());
    // Week 4 starts at kJan1At10 + 28 days. The end must lie strictly before that, or the rule
    // would produce the deleted occurrence again.
    EXPECT_LT(weekly->recurrenceRule()->recurrenceEnd()->endDate()->seconds(), kJan1At10 + 28 * kDay);
    // The cached rows went with the rule's change; expanded again, the weeks after the root's
    // first one are there up to the third.
    KMCalCalendarStoreOccurrenceCache::expandEvent(store(), weekly.get(), Date(kJan1At10), Date(kJan1At10 + 70 * kDay));
    // Both sides of the cut are checked: weeks 1 and 3 are back, while 4 and 5 stay away even
    // though the range covers them.
    EXPECT_NE(week(1), nullptr);
    EXPECT_NE(week(3), nullptr);
    EXPECT_EQ(week(4), nullptr);
    EXPECT_EQ(week(5), nullptr);
    // The moved exception of week 2 stays.
    EXPECT_EQ(weekly->exceptions().size(), 1);

    // The root, asked in New York: this one or all of them.
    pin->setZone(QStringLiteral("America/New_York"));
    menuFor({weekly.get()});
    prompter->questions.clear();
    prompter->press(QStringLiteral("Delete All Occurrences"));
    const AlmanderID rootID = idOf(weekly.get());
    EXPECT_EQ(controller.deleteItems(), std::optional(QList<AlmanderID>{rootID}));
    // From the root, this and the later occurrences are the whole series, so the separate button
    // for future ones is left out.
    EXPECT_EQ(prompter->questions[0].buttons,
              (QStringList{QStringLiteral("Delete This Occurrence"), QStringLiteral("Delete All Occurrences"),
                           QStringLiteral("Cancel")}));
    // Deleting them all removes the root itself, not just its rule or its occurrence rows.
    EXPECT_FALSE(exists(rootID));
}

TEST_F(EventMenuTest, OnlyWhatWasDeletedIsReported)
{
    // A read-only event after the first repeating one is not seen by the first visit, so the
    // deletion runs; it must skip that event and leave it out of the result and the report.
    auto holiday = single(QStringLiteral("Holiday"), readOnly.get());
    save();
    KMCalEvent *third = week(3);
    ASSERT_NE(third, nullptr);
    // Both IDs are read before the deletion, while the objects are still there.
    const AlmanderID thirdID = idOf(third), holidayID = idOf(holiday.get());
    controller.setDelegate(&delegate);
    // The order matters: with the read-only event first, the visit would meet it before the
    // repeating one.
    menuFor({third, holiday.get()});
    prompter->press(QStringLiteral("OK")); // several selected: OK answers "this occurrence"
    EXPECT_EQ(controller.deleteItems(), std::optional(QList<AlmanderID>{thirdID}));
    EXPECT_EQ(prompter->questions[0].informativeText, QStringLiteral("Delete Multiple Recurring Events Alert Text"));
    EXPECT_EQ(delegate.deleted, QList<QList<AlmanderID>>{{thirdID}});
    EXPECT_EQ(delegate.spans, QList<qint64>{0});
    EXPECT_TRUE(exists(holidayID));
    // Only week 3 went; week 4 shows that OK did not shorten the series.
    EXPECT_EQ(week(3), nullptr);
    EXPECT_NE(week(4), nullptr);

    // Cancel in the span question deletes nothing.
    menuFor({week(4)});
    // Index 3 is Cancel, after the buttons for this, the future and all occurrences.
    prompter->answer(3);
    EXPECT_FALSE(controller.deleteItems());
    EXPECT_NE(week(4), nullptr);
}

TEST_F(EventMenuTest, AttendeeQuestionWithAMailAccountOrAGoogleEvent)
{
    FakeMeetingRequests mail;
    // Registering the fake is what gives the controller a mail account to ask about.
    IMeetingRequests::setRegistered(&mail);
    auto meeting = single(QStringLiteral("Meeting"), home.get());
    addAttendee(meeting.get());
    auto googleMeeting = single(QStringLiteral("Sync"), googleCalendar.get());
    addAttendee(googleMeeting.get());
    // The flag is set so that the test can see whether an answer changes it.
    googleMeeting->setShouldSendEventNotifications(true);
    save();
    const AlmanderID meetingID = idOf(meeting.get()), googleID = idOf(googleMeeting.get());

    // Send mails a cancellation; no confirmation follows.
    menuFor({meeting.get()});
    prompter->press(QStringLiteral("Send"));
    EXPECT_EQ(controller.deleteItems(), std::optional(QList<AlmanderID>{meetingID}));
    EXPECT_EQ(prompter->transcript(), QStringList{QStringLiteral("Delete Event & Notify Attendees | Send, Don't Send, Cancel")});
    // A single request of type 1, the cancellation, was sent, and it still carries the ID of the
    // event that was deleted.
    EXPECT_EQ(mail.sent, QStringList{QStringLiteral("1 %1").arg(meetingID.stringValue())});

    // A Google event is asked about without a mail account; Don't Send clears its flag first.
    mail.canSend = false;
    mail.sent.clear();
    prompter->questions.clear();
    menuFor({googleMeeting.get()});
    prompter->press(QStringLiteral("Cancel"));
    EXPECT_FALSE(controller.deleteItems());
    EXPECT_TRUE(exists(googleID));
    // Cancel must leave the event as it was, flag included; clearing the flag belongs to Don't
    // Send alone.
    EXPECT_TRUE(googleMeeting->shouldSendEventNotifications());
    menuFor({googleMeeting.get()});
    prompter->press(QStringLiteral("Don't Send"));
    EXPECT_EQ(controller.deleteItems(), std::optional(QList<AlmanderID>{googleID}));
    // One question for the cancelled try and one for the second; no confirmation follows Don't
    // Send either.
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_TRUE(mail.sent.isEmpty());
    EXPECT_FALSE(exists(googleID));
}

TEST_F(EventMenuTest, ConvertAsksToKeepOrDeleteAsASheetOrModally)
{
    auto lunch = single(QStringLiteral("Lunch"), home.get());
    auto dinner = single(QStringLiteral("Dinner"), home.get());
    auto holiday = single(QStringLiteral("Holiday"), readOnly.get());
    save();
    // This counts rather than looks for a match, so a conversion that made two tasks would fail as
    // well.
    auto taskTitled = [this](const QString &title) {
        km::ostore::FetchRequest all(QStringLiteral("KMCalTask"));
        int n = 0;
        for (const auto &t : ctx()->fetch(all))
            n += t->value(u"title").toString() == title;
        return n;
    };
    // The expected text goes through the same lookup as the menu's own, with the item's kind put
    // in for %@, so the test does not depend on the wording of the translation.
    const QString message = KMLocalizedString(QStringLiteral("Delete Original %@")).replace(QStringLiteral("%@"), KMLocalizedString(QStringLiteral("Event")));

    // Modal, Keep: both stay.
    menuFor({lunch.get()});
    prompter->press(QStringLiteral("Keep"));
    // No delegate is set yet, so there is no window to put a sheet on and the question is modal.
    controller.convertToTask();
    EXPECT_EQ(taskTitled(QStringLiteral("Lunch")), 1);
    EXPECT_TRUE(exists(idOf(lunch.get())));
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, message);
    EXPECT_TRUE(prompter->questions[0].modal);

    // A sheet on the delegate's window: the answer arrives later and deletes the whole event.
    QWidget window;
    delegate.window = &window;
    controller.setDelegate(&delegate);
    menuFor({dinner.get()});
    const AlmanderID dinnerID = idOf(dinner.get());
    prompter->press(QStringLiteral("Delete"));
    controller.convertToTask();
    // The questions are not cleared in this test, so index 1 is the second conversion's.
    EXPECT_FALSE(prompter->questions[1].modal);
    EXPECT_TRUE(prompter->questions[1].onWindow);
    EXPECT_EQ(taskTitled(QStringLiteral("Dinner")), 1);
    // The task exists as soon as convertToTask() returns, but the event stays until the sheet's
    // answer has been delivered.
    EXPECT_TRUE(exists(dinnerID));
    // This delivers the queued answer. Without it the event would still be there in the next
    // check.
    drainMainQueue();
    EXPECT_FALSE(exists(dinnerID));

    // Read-only: the task is made, nothing asked.
    menuFor({holiday.get()});
    controller.convertToTask();
    // The count stays at two: an event that cannot be deleted leaves nothing to choose.
    EXPECT_EQ(prompter->questions.size(), 2);
    EXPECT_EQ(taskTitled(QStringLiteral("Holiday")), 1);
    EXPECT_TRUE(exists(idOf(holiday.get())));
}

TEST_F(EventMenuTest, TemplatesNumberOnAndDuplicatesOfAnOccurrenceStandAlone)
{
    auto review = single(QStringLiteral("Review"), home.get());
    auto untitled = single(QString(), home.get());
    save();
    auto templateTitles = [this] {
        QStringList titles;
        for (const auto &t : ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMTemplate"))))
            titles << t->value(u"title").toString();
        // Sorting makes the comparison independent of the order in which the store returns the
        // templates.
        titles.sort();
        return titles;
    };
    menuFor({review.get()});
    controller.makeTrigger();
    controller.makeTrigger();
    controller.makeTrigger();
    // The first template keeps the plain title and numbering starts at 2.
    EXPECT_EQ(templateTitles(), (QStringList{QStringLiteral("Review"), QStringLiteral("Review - 2"), QStringLiteral("Review - 3")}));
    // An untitled event's template takes the default title, and no number.
    menuFor({untitled.get()});
    controller.makeTrigger();
    // The list is sorted, so this also expects the default title to come before "Review".
    EXPECT_EQ(templateTitles(), (QStringList{KMCalEvent::DefaultTitle(), QStringLiteral("Review"),
                                             QStringLiteral("Review - 2"), QStringLiteral("Review - 3")}));

    KMCalEvent *fifth = week(5);
    ASSERT_NE(fifth, nullptr);
    // The time is read up front, so the copy is compared with a value that duplicating cannot
    // change.
    const double fifthTime = fifth->occurrenceTime();
    menuFor({fifth});
    QList<KMCalEvent *> made;
    // The action gets the copy before it is saved. The new title is in place and yet the copy has
    // no pending changes afterwards, so the save must follow the action.
    controller.duplicateAndApplyAction([&](KMCalEvent *copy) {
        copy->setTitle(QStringLiteral("Standup copy"));
        made << copy;
    });
    ASSERT_EQ(made.size(), 1);
    KMCalEvent *copy = made.first();
    EXPECT_FALSE(copy->hasChanges());
    // A copy of one occurrence is a single event at that occurrence's time, here five weeks after
    // the first; it does not take over the weekly rule.
    EXPECT_FALSE(copy->hasRecurrence());
    EXPECT_EQ(copy->startTime(), fifthTime);
    EXPECT_EQ(copy->title(), QStringLiteral("Standup copy"));
    // The original occurrence must still be in the series.
    EXPECT_NE(week(5), nullptr);
}

TEST_F(EventMenuTest, CopyAndShowLocation)
{
    FakeOpener opener;
    IDesktopOpener::setRegistered(&opener);
    auto lunch = single(QStringLiteral("Lunch"), home.get());
    // The place gets a title and an address but no coordinates, so the map is opened with a text
    // search.
    ObjectRef<> place = ctx()->insert(QStringLiteral("KMLocation"));
    place->setValue(u"title", QStringLiteral("Bistro"));
    place->setValue(u"locationDescription", QStringLiteral("3 Rue X, Paris"));
    lunch->setToMany(u"locations", {place});
    auto nowhere = single(QStringLiteral("Call"), home.get());
    save();

    menuFor({lunch.get()});
    show();
    EXPECT_TRUE(item(QStringLiteral("mapLocation:"))->isEnabled());
    item(QStringLiteral("mapLocation:"))->trigger();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(QUrlQuery(opener.opened[0]).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
              QStringLiteral("Bistro, 3 Rue X, Paris"));
    menuFor({nowhere.get()});
    show();
    EXPECT_FALSE(item(QStringLiteral("mapLocation:"))->isEnabled());
    // Calling the method directly bypasses the disabled item; without a place it must still open
    // nothing, so the count stays at one.
    controller.mapLocation();
    EXPECT_EQ(opener.opened.size(), 1);

    // SetUp() emptied the clipboard, so the later change can only come from Copy.
    EXPECT_FALSE(BXMenuController::canPasteType(QStringLiteral("KMCalEvent")));
    menuFor({lunch.get()});
    item(QStringLiteral("copy:"))->trigger();
    EXPECT_TRUE(BXMenuController::canPasteType(QStringLiteral("KMCalEvent")));
    // The clipboard content is tied to its type: a copied event must not be offered where a task
    // is pasted.
    EXPECT_FALSE(BXMenuController::canPasteType(QStringLiteral("KMCalTask")));
    EXPECT_TRUE(exists(idOf(lunch.get())));
}

} // namespace

} // namespace event_row_menu_controller_test
