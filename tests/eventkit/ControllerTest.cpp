// The controller's class operations, authorization with its start-up and check paths, the switch,
// and the hops to the main thread.
#include "EventKitFixture.h"

#include "eventkit/EKCalendarTornel.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QThread>
#include <atomic>
#include <thread>

namespace km::eventkit::test {
namespace {

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

// Empty text hashes to 0 and not to the offset basis, which plain FNV-1a would give for no input.
// The cake sign lies outside the basic plane, so it goes in as two surrogate units, one after the
// other.
TEST(EventKitControllerClass, PrimaryKeyHashIsFnv1aOverUtf16Units)
{
    // Reference values: FNV-1a 64 (offset basis 14695981039346656037, prime 1099511628211) over
    // each UTF-16 code unit, computed outside this code base.
    const struct {
        const char16_t *text;
        quint64 hash;
    } cases[] = {
        {u"", 0},
        {u"a", 12638187200555641996ULL},
        {u"Work", 11161871519290268064ULL},
        {u"0D3F1C7A-2E44-4B6B-9C1E-5A7F0B2C9D10", 7018395494890022941ULL},
        {u"Kalender \U0001F382", 17996183271614738919ULL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EventKitController::ekPrimaryKeyHasher(QString::fromUtf16(c.text)), c.hash)
            << QString::fromUtf16(c.text).toStdString();
    // A null QString is distinct from an empty one in Qt; both must give 0.
    EXPECT_EQ(EventKitController::ekPrimaryKeyHasher(QString()), 0u);
}

TEST(EventKitControllerClass, SpansAndSourceWords)
{
    // Only 1 and 2 become 1 here; 0 and values outside the range, such as 7 and -1, fall back to
    // 0.
    const std::pair<int, int> spans[] = {{0, 0}, {1, 1}, {2, 1}, {7, 0}, {-1, 0}};
    for (const auto &[span, expected] : spans)
        EXPECT_EQ(EventKitController::ekSpanForCalSpan(span), expected) << span;
    const std::pair<int, const char *> words[] = {{0, "Local"}, {1, "Exchange"}, {2, "CalDAV"}, {3, "MobileMe"},
                                                  {4, "Subscribed"}, {5, "Birthdays"}, {7, "None"}, {-1, "None"}};
    for (const auto &[kind, word] : words)
        EXPECT_EQ(sourceDescriptionForKind(kind), QString::fromLatin1(word)) << kind;
}

// Puts scripted answers in place of the system's. The status and assistant callbacks read the
// fields through this on each call, so a test can change them between checks without building a
// new environment.
class AuthorizationTest : public EventKitFixture {
protected:
    // The system's answers, and how often it was asked.
    int status = 3;
    bool grants = true;
    bool assistant = false;
    std::atomic<int> requests{0};

    EventKitController::Environment environment()
    {
        EventKitController::Environment e;
        e.setupAssistantIsActive = [this] { return assistant; };
        e.authorizationStatus = [this](int) { return status; };
        // The answer comes from a thread of its own, as the system's would. The value of grants is
        // copied into that thread, so a later change of the field for the next case cannot alter
        // an answer already under way.
        e.requestAccess = [this](km::syscal::EKEventStore &, int, EventKitController::Completion completion) {
            ++requests;
            std::thread([completion, granted = grants] { completion(granted, km::Error()); }).detach();
        };
        return e;
    }
};

TEST_F(AuthorizationTest, CheckFollowsSwitchAssistantAndSystemAnswer)
{
    // The first group of columns is the input, the second what a direct check gives, the third the
    // state after start-up. A statusAfter of 0 means that no authorization check was completed. In
    // the denied row start-up ends with status 2 and the switch is turned off.
    const struct {
        const char *name;
        bool switchOn, assistant;
        int status;
        bool grants;
        bool checkResult, reported, asked;
        qint64 statusAfter;
        bool switchWhenReported, enabled;
    } cases[] = {
        {"switch off", false, false, 3, true, false, false, false, 0, false, false},
        {"setup assistant active", true, true, 3, true, false, false, false, 0, true, false},
        {"already authorized", true, false, 3, true, true, true, true, 3, true, true},
        {"not determined, granted", true, false, 0, true, false, true, true, 3, true, true},
        {"not determined, denied", true, false, 0, false, false, false, true, 2, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults()->setBoolForKey(c.switchOn, EventKitController::kSupportOnKey);
        status = c.status;
        grants = c.grants;
        assistant = c.assistant;
        requests = 0;
        // Does not wait for an answer: with the assistant active the switch stays on and the check
        // never completes, so the fixture's wait would run into its timeout.
        startController(environment(), false);
        if (c.statusAfter != 0)
            EXPECT_TRUE(pumpUntil([&] { return controller->ekAuthorizationStatus() == c.statusAfter; }));
        else
            pumpFor(0.3);
        EXPECT_EQ(controller->ekAuthorizationStatus(), c.statusAfter);
        EXPECT_EQ(controller->enabledEvents(), c.enabled);
        EXPECT_EQ(controller->ekEventAuthorizationCheckComplete(), c.statusAfter != 0);

        // The check itself, once more, after start-up.
        defaults()->setBoolForKey(c.switchOn, EventKitController::kSupportOnKey);
        status = c.status;
        // Drops the requests made during start-up, so that asked speaks of the direct check alone.
        requests = 0;
        // An authorized check hands the completion to the system, which calls it on its own thread.
        std::atomic<int> reported{-1};
        std::atomic<bool> switchWhenReported{false};
        // The callback may run on another thread and refers to locals of this loop turn, hence the
        // wait for reported below.
        const bool result = controller->checkForEKAuthorizationWithGrantedCompletion([&](bool granted, km::Error) {
            // Stored before reported, because reported is what the main thread waits for; in the
            // other order it could read the switch value too early.
            switchWhenReported = defaults()->boolForKey(EventKitController::kSupportOnKey);
            reported = granted ? 1 : 0;
        });
        // The return value tells what was known at the time of the call. With status 0 and access
        // granted it is false, although the completion reports true later.
        EXPECT_EQ(result, c.checkResult);
        ASSERT_TRUE(pumpUntil([&] { return reported.load() != -1; }));
        EXPECT_EQ(reported.load() == 1, c.reported);
        EXPECT_EQ(requests.load() > 0, c.asked);
        EXPECT_EQ(switchWhenReported.load(), c.switchWhenReported);
        // The old controller has to be gone before the next turn makes one; a plain assignment
        // would build the new one first and destroy the old one after it.
        controller.reset();
    }
}

TEST_F(EventKitFixture, UpdateNoticeFromAnotherThreadIsPostedOnTheMainThreadLater)
{
    startController();
    std::atomic<int> posted{0};
    std::atomic<bool> onMain{false};
    const auto token = km::NotificationCenter::defaultCenter().observe(
        KMEventKitUpdateNotification, controller.get(), [&](const km::Notification &) {
            onMain = km::MainQueue::isCurrent();
            ++posted;
        });
    // The join ensures the call has returned before posted is read. The main queue has not been
    // pumped since, so a count of 0 shows that the notice was put off and not posted on the
    // calling thread.
    std::thread([this] { controller->sendEKUpdateNotification(); }).join();
    EXPECT_EQ(posted.load(), 0);
    EXPECT_TRUE(pumpUntil([&] { return posted.load() == 1; }));
    EXPECT_TRUE(onMain.load());
    // The observer refers to locals of this test, so it must not outlive them into TearDown, where
    // the controller winds down.
    km::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(EventKitFixture, SwitchTurnedOffFromTheLinkThreadActsOnTheMainThread)
{
    startController();
    ASSERT_TRUE(controller->setupRefreshNotification());
    // Changes the value the controller will read; the controller learns of it through the
    // ekSettingsChanged call that follows.
    defaults()->setCachedObjectForKey(QVariant(false), EventKitController::kSupportOnKey);
    std::thread([this] { controller->ekSettingsChanged(); }).join();
    // Still true after the join, because the switch-off work waits on the main queue until
    // pumpUntil runs it.
    EXPECT_TRUE(controller->setupRefreshNotification());
    EXPECT_TRUE(pumpUntil([&] { return !controller->setupRefreshNotification(); }));
    EXPECT_FALSE(controller->updateCacheRunFirstTimeForEvents());
    EXPECT_FALSE(controller->enabledEvents());
}

} // namespace
} // namespace km::eventkit::test
