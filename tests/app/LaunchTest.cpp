/*
 * Runs the application delegate's launch with every outside effect replaced by a recorder, then
 * compares the whole recorded list with the expected one. Hooks, fake services and notification
 * observers all append to the fixture's single Trace, which makes the order between these
 * different kinds of calls checkable. The fakes are registered before a test creates its delegate,
 * and the observers are removed before the fixture goes. The last test uses the same setup to
 * check how a stored window size is read back.
 */
#include "AppFixture.h"
#include "app/AppDelegate.h"
#include "app/PlatformNotices.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using km::app::AppServices;

// Callable, so that a hook or a fake service records itself with one call. The fakes keep a
// reference to it rather than a copy, since separate lists would lose the order between services;
// it must outlive any call made to them.
struct Trace {
    QStringList calls;
    void operator()(const char *name) { calls << QString::fromLatin1(name); }
};

struct RecordingAlarms : km::app::IAlarmService {
    explicit RecordingAlarms(Trace &t) : trace(t) {}
    void startupCheck() override { trace("alarms.startupCheck"); }
    void resetAlarms() override { trace("alarms.resetAlarms"); }
    Trace &trace;
};
struct RecordingSync : km::app::ISyncService {
    explicit RecordingSync(Trace &t) : trace(t) {}
    void startupSync() override { trace("sync.startupSync"); }
    bool suspended() const override { return false; }
    void suspendSync() override {}
    Trace &trace;
};
struct RecordingNotesMove : km::app::INotesPreferenceMove {
    explicit RecordingNotesMove(Trace &t) : trace(t) {}
    void movePreferencesIfNeeded() override { trace("notes.movePreferences"); }
    Trace &trace;
};

class LaunchTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        AppServices::shared().setAlarms(std::make_shared<RecordingAlarms>(trace));
        AppServices::shared().setSync(std::make_shared<RecordingSync>(trace));
        AppServices::shared().setNotesPreferenceMove(std::make_shared<RecordingNotesMove>(trace));
        auto &center = km::NotificationCenter::defaultCenter();
        // The notice's own name goes into the list, so a posted notification takes its place among
        // the hook and service calls.
        for (const QString &name : {AppDelegate::kDidFinishCompleteInitialization, AppDelegate::kDateTimeTimeZoneChanged})
            tokens << center.observe(name, nullptr, [this](const km::Notification &n) { trace.calls << n.name; });
    }
    void TearDown() override
    {
        // The center is shared by the whole process and the observers capture this fixture, so a
        // token left behind would call into a destroyed object.
        for (auto t : tokens)
            km::NotificationCenter::defaultCenter().removeObserver(t);
        AppFixture::TearDown();
    }

    AppDelegate::Hooks recordingHooks()
    {
        AppDelegate::Hooks h;
        // Turns a name into a hook that records it. Only the pointer is captured, which holds
        // because the names passed are string literals.
        auto rec = [this](const char *name) { return [this, name] { trace(name); }; };
        h.createState = rec("state");
        h.initializeDefaults = rec("initializeDefaults");
        h.createScheduler = rec("scheduler");
        // This hook leaves no trace, so asking for the version does not appear in the expected
        // order.
        h.displayableVersionString = [] { return QStringLiteral("5.2 (312)"); };
        h.bundlePath = [this] {
            trace("bundlePath");
            return QStringLiteral("/Applications/Example.app");
        };
        h.openStore = rec("openStore");
        h.setupXPCListener = [this] {
            trace("setupXPCListener");
            // No listener object is needed: the launch has to carry on to registerShortcuts with a
            // null one.
            return static_cast<KMDistributedController *>(nullptr);
        };
        h.registerShortcuts = rec("registerShortcuts");
        h.setupMenuBarItem = rec("setupMenuBarItem");
        h.setupMessageCheck = rec("setupMessageCheck");
        h.becomeUserNotificationDelegate = rec("userNotificationDelegate");
        h.resetTimeFormatCache = rec("resetTimeFormatCache");
        h.resetCachedCalendar = rec("resetCachedCalendar");
        h.resetDateTimeCaches = rec("resetDateTimeCaches");
        h.formatterCacheLocaleChanged = rec("formatterCacheLocaleChanged");
        return h;
    }

    Trace trace;
    QList<km::NotificationCenter::Token> tokens;
};

TEST_F(LaunchTest, BothHalvesRunInOrderAndTheCompletionNoticeComesLast)
{
    AppDelegate delegate(recordingHooks());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The entire list is compared, so an extra, missing or repeated call fails as well as a
    // swapped one. Preferences are moved before the store opens, and alarms are checked before the
    // sync starts.
    const QStringList expected = {
        "state", "initializeDefaults", "scheduler",                         // first half
        "bundlePath", "notes.movePreferences", "openStore", "setupXPCListener", "registerShortcuts",
        "setupMenuBarItem", "setupMessageCheck", "alarms.startupCheck", "sync.startupSync",
        "userNotificationDelegate", AppDelegate::kDidFinishCompleteInitialization,
    };
    EXPECT_EQ(trace.calls, expected);
    // The menu's first line names the version, not the folder the program lies in.
    EXPECT_EQ(delegate.versionTitle(), QStringLiteral("Almander Helper 5.2 (312)"));
}

TEST_F(LaunchTest, LocaleAndZoneNoticesRunTheirHandlersOnceEachInOrder)
{
    AppDelegate delegate(recordingHooks());
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    struct Case {
        QString notice;
        QStringList expected;
    };
    // The two notices differ in what they reset first: the time format cache for a locale change,
    // the calendar and date-time caches for a zone change. Both then clear the formatter cache,
    // reset the alarms and post the same notice last, once the caches are fresh.
    const Case cases[] = {
        {km::app::PlatformNotices::kLocaleChanged,
         {"resetTimeFormatCache", "formatterCacheLocaleChanged", "alarms.resetAlarms", AppDelegate::kDateTimeTimeZoneChanged}},
        {km::app::PlatformNotices::kTimeZoneChanged,
         {"resetCachedCalendar", "resetDateTimeCaches", "formatterCacheLocaleChanged", "alarms.resetAlarms",
          AppDelegate::kDateTimeTimeZoneChanged}},
    };
    for (const Case &c : cases) {
        // Drops the calls of the launch and of the previous case. The check comes straight after
        // post(), so the handlers must have finished by the time it returns.
        trace.calls.clear();
        km::NotificationCenter::defaultCenter().post(c.notice);
        EXPECT_EQ(trace.calls, c.expected) << c.notice.toStdString();
    }
}

TEST_F(LaunchTest, StoredTodaySizeIsRestoredOnlyWhenTallerThan380)
{
    struct Case {
        QVariant stored;
        QSizeF expected;
        QVariant afterwards;
    };
    // Only the height decides, and it must exceed 380: {380, 380} is not restored, while {400,
    // 380.5} is. An empty expected value is QSizeF's invalid default, meaning no size was taken.
    // Text that is rejected stays in the defaults unchanged, and where nothing was stored nothing
    // is written.
    const Case cases[] = {
        {QStringLiteral("{400, 700}"), {400, 700}, QStringLiteral("{400, 700}")},
        {QStringLiteral("{ 400.5 ,700 }"), {400.5, 700}, QStringLiteral("{400.5, 700}")},   // written back normalised
        {QStringLiteral("{380, 380}"), {}, QStringLiteral("{380, 380}")},
        {QStringLiteral("{400, 380.5}"), {400, 380.5}, QStringLiteral("{400, 380.5}")},
        {QStringLiteral("400x700"), {}, QStringLiteral("400x700")},                          // malformed: ignored
        {QStringLiteral("{400, nan}"), {}, QStringLiteral("{400, nan}")},
        {QVariant(), {}, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
        // Stored before the delegate exists, since the launch reads it. The cases share one
        // defaults object, and each overwrites the value of the one before.
        defaults->setObjectForKey(c.stored, QStringLiteral("AlmanderTodaySize"));
        AppDelegate delegate(recordingHooks());
        // The second half alone restores the size; the first half is not needed for it.
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(delegate.lastWindowSize(), c.expected);
        EXPECT_EQ(defaults->objectForKey(QStringLiteral("AlmanderTodaySize")), c.afterwards);
    }
}

} // namespace
