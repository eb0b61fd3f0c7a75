// Which system calendars a fetch searches, and which system events belong in results.
#include "EventKitFixture.h"

#include "foundation/NSAlertBlocks.h"
#include "platform/base/MainQueue.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>

namespace km::eventkit::test {
namespace {

TEST_F(EventKitFixture, EffectiveFilterJoinsTheViewsChoiceWithTheMirroredCalendars)
{
    // Folders get lower-case names and upper-case titles, so the titles expected below cannot be
    // mistaken for folder names.
    for (const char *name : {"a", "b", "c", "gone"})
        makeFolder(QString::fromLatin1(name), QString::fromLatin1(name).toUpper());
    startController();
    // The rows mirroring the system calendars are looked up next, so the first reconciliation has
    // to be through before mirrorFor is called.
    ASSERT_TRUE(pumpUntil([this] { return controller->reconciliationCount() >= 1; }));
    KMCalCalendarEK *a = mirrorFor(eventCalendarID(QStringLiteral("a")));
    KMCalCalendarEK *c = mirrorFor(eventCalendarID(QStringLiteral("c")));
    KMCalCalendarEK *gone = mirrorFor(eventCalendarID(QStringLiteral("gone")));
    ASSERT_TRUE(a && c && gone);
    // A plain calendar with no system calendar behind it. It must add nothing to a search of
    // system events.
    auto *own = KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalCalendar"));
    // The mirrored calendars: every one but c (gone still has its row until the next pass).
    const QString cID = eventCalendarID(QStringLiteral("c"));
    // Deleting the folder and rescanning removes the system calendar, while the mirror row fetched
    // above is still used as a filter entry below.
    ASSERT_TRUE(QDir(root() + QStringLiteral("/gone")).removeRecursively());
    rescan();
    // The ignore list holds calendar identifiers, not titles. It is stored before the filter is
    // recomputed, so that c is left out of the result.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QVariant(QVariantList{cID}), EventKitController::kCalendarsToIgnoreKey);
    controller->setSettingsChanged(true);
    controller->_updateEKCalendarsFilterWithEventKitCalendars(controller->allEventEKCalendars());

    using km::ostore::ObjectList;
    const struct {
        const char *name;
        // No value and an empty list mean different things: without a value the view does not
        // restrict the search, while an empty list shows nothing and must yield no calendars, not
        // all of them.
        std::optional<ObjectList> filter;
        const char *expected;
    } cases[] = {
        {"no view filter: every mirrored calendar", std::nullopt, "A B"},
        {"a view showing nothing", ObjectList{}, ""},
        {"only the program's own calendars", ObjectList{own}, ""},
        {"a calendar outside the mirrored ones", ObjectList{a, c}, "A"},
        {"a mirror whose calendar vanished", ObjectList{gone, a}, "A"},
    };
    for (const auto &k : cases) {
        QStringList titles;
        for (const auto &calendar : controller->_effectiveEKFilterWithKMCalCalendarFilter(k.filter))
            titles << calendar->title();
        // Sorted because the order of the calendars is not part of what is checked.
        titles.sort();
        EXPECT_EQ(titles.join(QLatin1Char(' ')), QString::fromLatin1(k.expected)) << k.name;
    }
}

TEST_F(EventKitFixture, CancelledEventsAndThoseTheUserDeclinedAreLeftOut)
{
    km::syscal::setUserAddressesProvider([] { return QStringList{QStringLiteral("me@example.org")}; });
    const QString folder = makeFolder(QStringLiteral("work"), QStringLiteral("Work"));
    const struct {
        const char *title;
        QStringList extraLines;
        bool included;
    } cases[] = {
        {"plain", {}, true},
        {"cancelled", {QStringLiteral("STATUS:CANCELLED")}, false},
        {"declined by me", {QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:me@example.org")}, false},
        {"declined by another",
         {QStringLiteral("ATTENDEE;PARTSTAT=DECLINED:mailto:ann@example.org"),
          QStringLiteral("ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@example.org")},
         true},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Gives e1 to e4, used both as the item's file name and as its UID, so the four events do
        // not overwrite each other.
        const QString uid = QStringLiteral("e%1").arg(++n);
        QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                          QStringLiteral("DTSTAMP:20261201T000000Z"), QStringLiteral("DTSTART:20261228T090000Z"),
                          QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:") + QString::fromLatin1(c.title),
                          QStringLiteral("ORGANIZER:mailto:boss@example.org")};
        // The extra properties must go in before END:VEVENT, or they would fall outside the event.
        lines += c.extraLines;
        lines << QStringLiteral("END:VEVENT");
        writeItem(folder, uid, lines);
    }
    startController();
    rescan();
    km::syscal::EKEventStore *events = controller->eventKitStore();
    // The two dates are 86400 seconds apart, one day, which holds the 09:00 to 10:00 slot shared
    // by the events.
    const auto found = events->eventsMatchingPredicate(events->predicateForEventsWithStartDateEndDateCalendars(
        km::Date(820108800), km::Date(820195200), std::nullopt));
    // The query itself returns all four events, the cancelled and declined ones too. Leaving them
    // out is up to _includeEventInResults, so a query that dropped them would make the checks
    // below meaningless.
    ASSERT_EQ(found.size(), qsizetype(std::size(cases)));
    for (const auto &c : cases) {
        // Looked up by title, since the events share one start time and their order says nothing.
        // The titles in the table must therefore stay unique.
        const auto it = std::find_if(found.cbegin(), found.cend(),
                                     [&](const km::syscal::EKEventPtr &e) { return e->title() == QLatin1String(c.title); });
        ASSERT_NE(it, found.cend()) << c.title;
        EXPECT_EQ(EventKitController::_includeEventInResults(**it), c.included) << c.title;
    }
}

// Records the alerts instead of showing them.
struct RecordingPrompter : km::AlertPrompter {
    QStringList messages;
    bool onMainThread = true;
    QMessageBox *present(const km::AlertRequest &request, std::function<void(int)> done) override
    {
        messages << request.message;
        // Once an alert arrives off the main thread the flag stays false, even if later ones
        // arrive on it.
        onMainThread = onMainThread && km::MainQueue::isCurrent();
        // Answers at once, from within present, so the code that asked never waits for a user.
        done(0);
        return nullptr;
    }
};

TEST_F(EventKitFixture, PrivacyAlertWithoutCalendarsComesOnceAndNotInsideTheStoreCall)
{
    auto prompter = std::make_shared<RecordingPrompter>();
    // Installed before the controller starts, so that an alert raised during the start is recorded
    // too and no real box opens.
    km::setAlertPrompter(prompter);
    startController();
    pumpFor(0.2);
    const qsizetype before = prompter->messages.size();
    // No folder was made, so there is no calendar to return. The message count must be unchanged
    // right after the call, because the alert may only come later, from the event loop.
    EXPECT_EQ(controller->defaultEKCalendarUsingStore(store()), nullptr);
    EXPECT_EQ(prompter->messages.size(), before);
    // Asked a second time while the first alert is still waiting, to show that two requests end in
    // one alert.
    controller->defaultEKCalendarUsingStore(store());
    EXPECT_TRUE(pumpUntil([&] { return !prompter->messages.isEmpty(); }));
    // Keeps the loop running after the first alert, so that a second one would have time to arrive
    // and break the comparison of the whole list.
    pumpFor(0.2);
    EXPECT_EQ(prompter->messages, QStringList{QStringLiteral("Apple Calendar Privacy Settings")});
    EXPECT_TRUE(prompter->onMainThread);
    // Takes the recorder out again so that it does not collect alerts raised after this test.
    km::setAlertPrompter(nullptr);
}

} // namespace
} // namespace km::eventkit::test
