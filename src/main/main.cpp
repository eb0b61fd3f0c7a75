// AlmanderHelper: the tray companion of the personal information manager.
#include "BuildConfig.h"
#include "app/AppDelegate.h"
#include "alarms/AlarmServices.h"
#include "eventkit/EventKitController.h"
#include "eventkit/EventKitServices.h"
#include "app/StatusItemController.h"
#include "app/StatusMenu.h"
#include "app/IDesktopOpener.h"
#include "focus/IFocusItemEditors.h"
#include "focus/ItemEditorsRegistration.h"
#include "focus/IFocusRowActions.h"
#include "focus/IFocusSmartGroupRequests.h"
#include "focus/IFocusWeather.h"
#include "focus/IFocusWeatherReports.h"
#include "focus/INoteHTMLReader.h"
#include "focus/NoteHTMLReaderService.h"
#include "notes/INoteFileExporter.h"
#include "notes/NoteServices.h"
#include "noteviews/NoteViewServices.h"
#include "platform/audio/AudioKit.h"
#include "platform/audio/AudioServices.h"
#include "focus/FocusItemCellRenderers.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDEventFocusItem.h"
#include "focus/KMDFocusRootItem.h"
#include "focus/KMDisplaySummaryViewController.h"
#include "link/KMDistributedController.h"
#include "app/PlatformNotices.h"
#include "app/ProgramStart.h"
#include "app/ServerMessageCheck.h"
#include "app/ServiceSlotReport.h"
#include "app/SignalHandler.h"
#include "app/SingleInstance.h"
#include "app/TodayWindowActivation.h"
#include "app/WindowPlacement.h"
#include "editors/EditorServices.h"
#include "editors/KMDCalendarItemEditorValues.h"
#include "editors/PositionSource.h"
#include "filters/SmartGroupServices.h"
#include "filters/GroupMenuServices.h"
#include "filters/TodayViewFilter.h"
#include "export/KMPickCalendarForCalendarItem.h"
#include "export/NoteExporter.h"
#include "calendarviews/IMeetingRequests.h"
#include "invitations/InvitationServices.h"
#include "invitations/NotifyAttendeesHandler.h"
#include "platform/base/AppGroupContainer.h"
#include "foundation/FileManagerExpanded.h"
#include "foundation/TornelHttpFetcher.h"
#include "focus/FocusRowActions.h"
#include "focus/KMDMiniMonthViewAdapter.h"
#include "foundation/dates/DateState.h"
#include "focus/TodayViewService.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/systemevents/Reachability.h"
#include "platform/systemevents/SleepWake.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "preferences/PreferencesServices.h"
#include "quickentry/NLParsersService.h"
#include "quickentry/QuickEntryService.h"
#include "settings/KMDefaultKeys.h"
#include "store/IDatabaseUpgrader.h"
#include "store/KMCalCalendarStore.h"
#include "store/ServiceSlot.h"
#include "store/KMCalCalendarStoreBackup.h"
#include "export/KMDUpgradeDBViewController.h"
#include "app/CronTabController.h"
#include "sync/ApplicationSyncController.h"
#include "sync/SyncServices.h"
#include "sync/cloud/SyncOperationKMOnline.h"
#include "sync/evernote/KMEvernoteService.h"
#include "sync/evernote/SyncOperationEvernote.h"
#include "taskviews/TaskViewServices.h"
#include "sync/hooks/SyncServiceHooks.h"
#include "sync/google/SyncOperationGoogleCalendar.h"
#include "sync/google/SyncOperationGoogleTasks.h"
#include "sync/toodledo/SyncOperationToodledo.h"
#include "filters/KMDCalendarFilterViewController.h"
#include "weather/WeatherServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

const char kUsage[] = "Usage: AlmanderHelper [--version] [--help]\n"
                      "The tray companion of the Almander calendar, tasks and notes manager.\n"
                      "\n"
                      "  -h, --help     show this help and exit\n"
                      "  -v, --version  show the version and exit\n";

bool hasDisplay()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char *x = std::getenv("DISPLAY");
    const char *w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// The fetcher asks on its network thread while the monitor reports on the main thread: the state
// is copied into an atomic there. Unknown counts as connected.
void connectFetcherToReachability(km::sysevents::Reachability *reachability)
{
    static std::atomic<bool> disconnected{false};
    auto update = [](km::sysevents::Reachability::Status status) {
        disconnected = status == km::sysevents::Reachability::Status::Disconnected;
    };
    update(reachability->status());
    QObject::connect(reachability, &km::sysevents::Reachability::statusChanged, reachability, update);
    TornelHttpFetcher::setNetworkDisconnectedQuery([] { return disconnected.load(); });
}

// The calendar filter's refresh of a subscribed Google calendar; done also runs when no refresh
// could be queued.
void refreshGoogleCalendar(km::ostore::ManagedObject *calendar, std::function<void()> done)
{
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    const auto queued = SyncOperationGoogleCalendar::refreshCalendarCompletionBlock(
        calendar, [finished](const QVariantMap &) { (*finished)(); });
    if (!queued)
        (*finished)();
}

// Every way out of main once the program started: the alarms' queues, the system-calendar
// queue's work, then the store's queued work, end against the open database before the process's
// statics go. Quitting tells no one: the main application keeps its own connection.
void closeBeforeLeaving()
{
    AlarmServices::finishQueuedWorkBeforeQuit();
    if (EventKitController *eventKit = EventKitController::registeredController())
        eventKit->finishQueuedWorkBeforeQuit();
    KMCalCalendarStore::closePersistentStoreQuietly();
    km::log::stopFileLogging();
}

QElapsedTimer &sinceMain()
{
    static QElapsedTimer timer;
    return timer;
}

// Start-up timing for scripts and benchmarks: with ALMANDER_EXIT_WHEN_TODAY_SHOWS=<n> set, the
// Today window opens at start; each time its list shows a day the program prints
// "today shown: <ms since start> ms, <events> events" and it ends at once (the store's and the
// folders' background work dropped, as by a kill) when the list shows at least n events.
void exitWhenTodayShows(std::function<void()> openToday, std::function<void()> leave)
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ALMANDER_EXIT_WHEN_TODAY_SHOWS", &ok);
    if (!ok)
        return;
    km::NotificationCenter::defaultCenter().observe(
        KMDCalendarFocusDayItemsController::kDidShowDayNotification, nullptr, [wanted, leave](const km::Notification &n) {
            const auto *list = static_cast<const KMDCalendarFocusDayItemsController *>(n.sender);
            int events = 0;
            if (list && list->rootItem())
                for (const auto &section : list->rootItem()->items())
                    for (const auto &item : section->items())
                        events += std::dynamic_pointer_cast<KMDEventFocusItem>(item) ? 1 : 0;
            std::printf("today shown: %lld ms, %d events\n", static_cast<long long>(sinceMain().elapsed()), events);
            std::fflush(stdout);
            if (events >= wanted)
                leave();
        });
    km::MainQueue::async(std::move(openToday));
}

} // namespace

int main(int argc, char *argv[])
{
    sinceMain().start();
    // The options need no display; answer them before Qt opens one. The program takes no other
    // arguments, so anything else is a mistake the user should hear about.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("AlmanderHelper %s (%s)\n", ALMANDER_VERSION, ALMANDER_BUILD);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::fprintf(stderr, "AlmanderHelper: %s '%s'\n%s", argv[i][0] == '-' ? "unknown option" : "unexpected argument",
                     argv[i], kUsage);
        return 2;
    }
    // Everything the program writes (database, journals, logs, caches, archives, exports) is the
    // user's own: files 0600, folders 0700, whatever writes them.
    ::umask(077);
    if (!km::makePrivateAppGroupContainer())
        std::fprintf(stderr, "AlmanderHelper: the folder %s cannot be made private.\n", qPrintable(km::appGroupContainerRoot()));
    if (!hasDisplay()) {
        std::fprintf(stderr, "AlmanderHelper: no display found; running on the offscreen platform.\n");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // Voice notes' recording, playback and waveforms (picks the media backend before Qt reads it).
    km::audio::AudioServices::registerServices();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("AlmanderHelper"));
    QApplication::setOrganizationDomain(QStringLiteral("larvickworks.com"));
    QApplication::setApplicationVersion(QStringLiteral(ALMANDER_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    // First, so that a signal during start-up ends the event loop as soon as it runs.
    km::app::installQuitOnSignals();
    // Every window that shows lands inside the screen's free area, off the panels.
    km::app::WindowPlacement::install();

    // Checked before anything opens the database: a second helper must not touch it.
    km::app::SingleInstance instance(km::appGroupContainerRoot());
    if (!instance.acquire()) {
        // A second start while one runs brings that one's Today window forward.
        if (instance.sessionBusAvailable() && km::app::TodayWindowActivation::askRunningHelper()) {
            std::fprintf(stderr, "AlmanderHelper: another AlmanderHelper runs; it shows its Today window.\n");
            return 0;
        }
        std::fprintf(stderr, "AlmanderHelper: %s; exiting.\n", qPrintable(instance.reason()));
        return 2;
    }
    // The strings tables and the log level, before anything shows or logs a text.
    km::app::installProgramTranslations();
    km::app::applyLogLevelSetting(*KMDefaultKeys::sharedGroupDefaults());
    // The system calendar folders, the user's addresses and the layer's state, before any store
    // reads them; the folders' index is read while the rest of the start runs, so it starts now.
    EventKitServices::registerServices();
    EventKitServices::preloadSystemCalendars();
    const bool linkAvailable = instance.sessionBusAvailable();
    if (!linkAvailable)
        std::fprintf(stderr, "AlmanderHelper: no session bus; running without the link to the main application.\n");

    km::app::PlatformNotices notices(km::app::PlatformNotices::Options{});

    // Zoned notification dates read in the program's default zone.
    km::unotify::UserNotificationCenter::setCurrentTimeZoneSource([] { return cachedDefaultTimeZone().qTimeZone(); });
    AppDelegate::Hooks hooks = AppDelegate::defaultHooks(linkAvailable);
    // The system's sleep and network events come first (logging is set up by then), so that the
    // scheduler and everything after it see every wake; the scheduler sits above the application
    // layer, so the program hands it in.
    std::unique_ptr<km::sysevents::SleepWake> sleepWake;
    hooks.createScheduler = [&sleepWake] {
        sleepWake = std::make_unique<km::sysevents::SleepWake>();
        connectFetcherToReachability(km::sysevents::Reachability::shared());
        CronTabController::defaultController();
    };
    hooks.setupMessageCheck = [] {
        auto *check = new km::app::ServerMessageCheck(KMDefaultKeys::sharedGroupDefaults(),
                                                      km::unotify::UserNotificationCenter::defaultUserNotificationCenter(),
                                                      cachesDirectory(), QCoreApplication::instance());
        check->setupMessageCheck([](std::function<void()> periodic, std::function<void()> startup, double interval,
                                    unsigned priority, const QString &key) {
            CronTabController::defaultController()->addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
                std::move(periodic), std::move(startup), interval, priority, key);
        });
    };
    // The account types' calendar lists, sign-in items and sessions come from the sync services.
    km::sync::SyncServiceHooks::registerServices();
    // Google Calendar accounts sync through their operation, which also lists their calendars and
    // refreshes a subscribed calendar from the calendar filter.
    SyncOperationGoogleCalendar::registerServices();
    KMDCalendarFilterViewController::setGoogleCalendarRefresher(refreshGoogleCalendar);
    // Google Tasks accounts sync through theirs.
    SyncOperationGoogleTasks::registerServices();
    // An account row of the calendar filter syncs its account both ways.
    KMDCalendarFilterViewController::setAccountSyncer([](KMSyncAccount *account, unsigned options) {
        ApplicationSyncController::sharedSyncController()->syncAccountWithOptions(account, options);
    });
    // The quick-entry parsers sit above the model's item builders, which reach them through its slot.
    NLParsersService::registerEnglishParsers();
    // Smart groups serve the snapshots and the Today list's smart sections from the filters layer.
    SmartGroupServices::registerServices();
    EditorServices::registerServices();
    // The item menus' project and context submenus show the group manager's lists.
    GroupMenuServices::registerServices();
    // The system-wide shortcuts' registry (before launching registers them) and the Settings panes.
    PreferencesServices::registerServices();
    // The Today views' calendar filter.
    TodayViewFilter::registerServices();
    // Archives before the store deletes or replaces data (a calendar deleted, a first sync's erase).
    KMCalCalendarStoreBackup::registerBackup();
    // The quick entry window for the new-task and new-event shortcuts, and the Today view's summary.
    km::quickentry::QuickEntryService::registerWithAppServices();
    // The event menus ask whether attendees are told through the invitations' question.
    NotifyAttendeesHandler::registerAsEventMenusQuestion();
    // Mail accounts of the shared database send the meeting mail of the event menus and texts of exports.
    InvitationServices::registerServices();
    // A restored database that needs the upgrade is opened (and so migrated) behind the busy view.
    KMDUpgradeDBViewController::registerWithStore();
    // The Today view sits above the application layer: registered before the status item asks for it.
    TodayViewService::registerWithAppServices();
    // The weather controller behind the Today list and the status item's first opening.
    WeatherServices::registerShared();
    // The Today list's row and empty-area menus.
    FocusRowActions::registerShared();
    // The event editor for the Today list, the calendar views' new items and the calendar moves.
    ItemEditorsRegistration::registerServices();
    TaskViewServices::registerServices();
    // The Today list draws events and tasks with their item cells; other kinds keep the plain row.
    registerFocusItemCellRenderers();
    // The Today view's mini month: the calendar views' grid with heat map and day menu.
    KMDMiniMonthViewAdapter::registerShared();
    std::unique_ptr<StatusItemController> statusItem;
    hooks.setupMenuBarItem = [&statusItem] { statusItem->setupMenuBarItem(); };
    KMDisplaySummaryViewController::registerAsSummaryContent();
    // Note HTML for the editors' comments and the Today summary.
    NoteServices::registerServices();
    NoteViewServices::registerServices();
    NoteHTMLReaderService::registerShared();
    AppDelegate delegate(std::move(hooks));
    statusItem = std::make_unique<StatusItemController>(delegate, StatusItemController::defaultFactories());
    delegate.applicationWillFinishLaunching();
    AlarmServices::registerServices();
    SyncServices::registerServices();
    // The engine makes the cloud operation for cloud accounts.
    SyncOperationKMOnline::registerOperationClass();
    // The engine makes the Toodledo operation for Toodledo accounts.
    SyncOperationToodledo::registerServices();
    delegate.applicationDidFinishLaunching();
    AlarmServices::registerWithLink(delegate.distributedController());
    // The main application's Evernote sign-in changes drop the shared session.
    KMEvernoteService::registerServices(delegate.distributedController());
    // The engine makes the Evernote operation for Evernote accounts, which also loads a note's
    // body from the service when it is opened.
    SyncOperationEvernote::registerServices();
    if (linkAvailable && !delegate.distributedController()) {
        // Another helper took the name between the first check and now.
        std::fprintf(stderr, "AlmanderHelper: another AlmanderHelper owns the bus name; exiting.\n");
        closeBeforeLeaving();
        return 2;
    }

    // The iCalendar file import asks for a calendar through the export area's chooser.
    KMPickCalendarForCalendarItem::registerWithImport();
    // Dragged notes are written as text, RTF or RTFD.
    ExportServices::registerServices();
    // What start-up left unregistered, once, for whoever reads the log.
    km::app::logUnregisteredServiceSlots({
        {QStringLiteral("IDatabaseUpgrader"), km::store::ServiceSlot<km::store::IDatabaseUpgrader>::registered() != nullptr},
        {QStringLiteral("IDesktopOpener"), IDesktopOpener::registered() != nullptr},
        {QStringLiteral("IEditorNotesHTMLConverter"), IEditorNotesHTMLConverter::registered() != nullptr},
        {QStringLiteral("IFocusItemEditors"), km::store::ServiceSlot<IFocusItemEditors>::registered() != nullptr},
        {QStringLiteral("IFocusRowActions"), km::store::ServiceSlot<IFocusRowActions>::registered() != nullptr},
        {QStringLiteral("IFocusSmartGroupRequests"),
         km::store::ServiceSlot<IFocusSmartGroupRequests>::registered() != nullptr},
        {QStringLiteral("IFocusWeather"), km::store::ServiceSlot<IFocusWeather>::registered() != nullptr},
        {QStringLiteral("IFocusWeatherReports"), km::store::ServiceSlot<IFocusWeatherReports>::registered() != nullptr},
        {QStringLiteral("INoteHTMLReader"), INoteHTMLReader::registered() != nullptr},
        {QStringLiteral("PositionSource"), PositionSource::hasFactory()},
        {QStringLiteral("IEditorNotesHTMLConverter"), IEditorNotesHTMLConverter::registered() != nullptr},
        {QStringLiteral("INoteFileExporter"), INoteFileExporter::registered() != nullptr},
        {QStringLiteral("IMeetingRequests"), IMeetingRequests::registered() != nullptr},
        {QStringLiteral("SyncOperationKMOnline"), SyncOperationKMOnline::isRegistered()},
        {QStringLiteral("SyncOperationToodledo"), SyncOperationToodledo::isRegistered()},
        {QStringLiteral("SyncOperationEvernote"), SyncOperationEvernote::isRegistered()},
        {QStringLiteral("CalendarFilterAccountSyncer"), KMDCalendarFilterViewController::hasAccountSyncer()},
        {QStringLiteral("CalendarFilterGoogleRefresher"), KMDCalendarFilterViewController::hasGoogleCalendarRefresher()},
        {QStringLiteral("SyncOperationGoogleTasks"), SyncOperationGoogleTasks::isRegistered()},
        {QStringLiteral("AudioKit"), km::audio::AudioKit::shared() != nullptr},
    });

    StatusMenu::Actions menuActions = StatusMenu::standardActions(delegate.distributedController(), statusItem.get());
    menuActions.importCalendarFile = [] { KMPickCalendarForCalendarItem::importCalendarFile(); };
    menuActions.showSettings = [] { PreferencesServices::showPreferencesWindow(); };
    StatusMenu statusMenu(delegate.versionTitle(), std::move(menuActions));
    statusItem->setStatusMenu(&statusMenu);
    if (KMDistributedController *link = delegate.distributedController())
        link->setApplicationHandler(statusItem->applicationHandler());
    if (linkAvailable)
        km::app::TodayWindowActivation::registerOn(QDBusConnection::sessionBus(), [&statusItem] { statusItem->showTodayWindow(); });
    exitWhenTodayShows([&statusItem] { statusItem->showTodayWindow(); }, [] {
        // At once, as if killed: the start-up's background work is not waited for.
        std::fflush(stdout);
        std::_Exit(0);
    });

    // Qt leaves through exit() when the display server goes: the queued log lines are written first.
    km::log::stopFileLoggingAtExit();
    const int status = app.exec();
    closeBeforeLeaving();
    return status;
}
