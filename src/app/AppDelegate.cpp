/*
 * Runs the helper's launch in two halves and reacts to locale and time-zone changes. The first
 * half sets up state and defaults; the second opens the store, starts the link, registers
 * shortcuts, starts alarms and sync, and only then observes the two platform notices. Many steps
 * run through a table of functions, which defaultHooks() fills with the real subsystems, while
 * notes, alarms and sync are reached through AppServices. The second half builds on the first, and
 * within it the store comes before the link's listener.
 */
#include "app/AppDelegate.h"

#include "app/ProgramStart.h"

#include "BuildConfig.h"

#include "app/AlmanderState.h"
#include "app/AppServices.h"
#include "app/AppShortcuts.h"
#include "app/ContactCardsRegistration.h"
#include "app/PlatformNotices.h"
#include "app/SizeText.h"
#include "app/UserNotificationActions.h"
#include "eventkit/EventKitController.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "intermediary/BXFactory.h"
#include "intermediary/BXSnapshotClasses.h"
#include "link/KMDistributedController.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "platform/base/Log.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSettingsLink.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLink.h"

#include <QCoreApplication>
#include <QFileInfo>

// linkAvailable is captured by value, so the choice made here holds for the store, the listener
// and the notification actions however late they run.
AppDelegate::Hooks AppDelegate::defaultHooks(bool linkAvailable)
{
    Hooks h;
    h.createState = [] { AlmanderState::defaultState(); };
    h.initializeDefaults = [] {
        km::app::installKeyringNotice();
        KMDefaultKeys::initializeDefaults();
    };
    h.createScheduler = [] { KM_LOG_DEBUG(QStringLiteral("[AppDelegate] no scheduler registered")); };
    h.displayableVersionString = [] { return AlmanderState::defaultState()->displayableVersionString(); };
    h.bundlePath = [] { return QCoreApplication::applicationDirPath(); };
    h.openStore = [linkAvailable] {
        SeriesServices::registerServices();
        BXFactory::registerFactory();
        if (linkAvailable) {
            KMDistributedController *link = KMDistributedController::sharedInstance();
            // Static, so the store's side of the link is kept until the process ends and a second
            // run of the hook does not install it again.
            static std::shared_ptr<KMCalCalendarStoreLink> storeLink = KMCalCalendarStoreLink::install(link);
            km::settings::connectSettingsToLink(link, KMDefaultKeys::sharedGroupDefaults());
        }
        KMCalCalendarStore::defaultCalendarStore();
        km::app::registerContactCards();
        // The system-calendar bridge, before the listener: the main application may ask it at once.
        // The system calendars read floating times in the program's default zone.
        km::syscal::setTimeZoneProvider([] { return cachedDefaultTimeZone().qTimeZone(); });
        km::app::installUnreadableFolderNotice();
        EventKitController::Environment environment;
        environment.setupAssistantIsActive = [] { return AlmanderState::defaultState()->setupAssistantIsActive(); };
        EventKitController::setDefaultEnvironment(std::move(environment));
        EventKitController::registerWithStoreAndLink(EventKitController::defaultController(),
                                                     linkAvailable ? KMDistributedController::sharedInstance() : nullptr);
    };
    h.setupXPCListener = [linkAvailable] {
        if (!linkAvailable) {
            KM_LOG_WARN(QStringLiteral("[AppDelegate] no session bus: running without the link to the main application"));
            // The cast is needed: a lambda without a declared return type must return the same
            // type everywhere, and nullptr has a type of its own.
            return static_cast<KMDistributedController *>(nullptr);
        }
        KMDistributedController *link = KMDistributedController::sharedInstance();
        // The main application's executable: the one caller the link answers, and what it launches.
        QString mainApp = QStringLiteral(ALMANDER_MAIN_EXECUTABLE);
        // The variable counts only in a build that permits the override. Set but empty, it clears
        // the path and leads to the warning below.
        if (ALMANDER_MAIN_EXECUTABLE_OVERRIDE && qEnvironmentVariableIsSet("ALMANDER_MAIN_APPLICATION"))
            mainApp = qEnvironmentVariable("ALMANDER_MAIN_APPLICATION");
        if (mainApp.isEmpty())
            KM_LOG_WARN(QStringLiteral("[AppDelegate] no main application executable is set: the link answers no caller"));
        else if (!QFileInfo(mainApp).isAbsolute())
            KM_LOG_ERROR(QStringLiteral("[AppDelegate] the main application executable must be an absolute path: %1").arg(mainApp));
        else {
            link->setMainApplicationExecutable(mainApp);
            link->setMainApplicationLaunchCommand(mainApp);
        }
        // Version and executable are handed over before the listener starts, so the first caller
        // already meets a configured link.
        link->setVersionInfo(AlmanderState::defaultState()->displayableVersionString());
        if (!link->setupXPCListener()) {
            KM_LOG_ERROR(QStringLiteral("[AppDelegate] the link could not take its bus name"));
            return static_cast<KMDistributedController *>(nullptr);
        }
        return link;
    };
    h.registerShortcuts = [] { AppShortcuts::registerShortcutsAndServices(); };
    h.setupMenuBarItem = [] { KM_LOG_DEBUG(QStringLiteral("[AppDelegate] the status item is not available in this build")); };
    h.setupMessageCheck = [] { KM_LOG_DEBUG(QStringLiteral("[AppDelegate] the server message check is not available in this build")); };
    h.becomeUserNotificationDelegate = [linkAvailable] {
        // Static because the notification center gets a bare pointer to it; the link is chosen on
        // the first run and kept.
        static km::app::UserNotificationActions actions(
            linkAvailable ? KMDistributedController::sharedInstance() : nullptr,
            [] { return AlmanderState::defaultState()->defaultWindow(); });
        km::unotify::UserNotificationCenter::defaultUserNotificationCenter()->setDelegate(&actions);
    };
    h.resetTimeFormatCache = [] { resetTimeFormatCache(); };
    h.resetCachedCalendar = [] { resetTornelCachedCalendar(); };
    h.resetDateTimeCaches = [] { resetDateTimeCaches(); };
    h.formatterCacheLocaleChanged = [] { KMDateFormatterCacheController::sharedController()->localeChanged(); };
    return h;
}

// Each hook must hold a function before its step runs: calling an empty std::function throws
// std::bad_function_call.
AppDelegate::AppDelegate(Hooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks)) {}

AppDelegate::~AppDelegate()
{
    // Both observers capture this, so they are removed before the object goes away.
    km::NotificationCenter::defaultCenter().removeObserver(m_localeToken);
    km::NotificationCenter::defaultCenter().removeObserver(m_zoneToken);
}

void AppDelegate::applicationWillFinishLaunching()
{
    // The archive readers of the snapshot classes, before anything decodes one.
    bxcoding::registerSnapshotClasses();
    // State comes first: with the default hooks this starts the log files, so what the later steps
    // log can go there.
    m_hooks.createState();
    m_hooks.initializeDefaults();
    // The crash reporter and its service key are left out: there is no remote service. Non-fatal
    // error records go to the log.
    m_hooks.createScheduler();
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The menu shows the version; where the program lies is for the log only.
    m_versionTitle = QStringLiteral("Almander Helper ") + m_hooks.displayableVersionString();
    KM_LOG_INFO(m_versionTitle + QLatin1Char(' ') + m_hooks.bundlePath());

    km::app::AppServices::shared().notesPreferenceMove().movePreferencesIfNeeded();
    m_hooks.openStore();
    m_distributedController = m_hooks.setupXPCListener();
    m_hooks.registerShortcuts();
    m_hooks.setupMenuBarItem();
    m_hooks.setupMessageCheck();
    // Alarms and sync start once the store is open. A service nobody registered answers with a log
    // line, so neither call needs a check.
    km::app::AppServices::shared().alarms().startupCheck();
    km::app::AppServices::shared().sync().startupSync();

    auto &center = km::NotificationCenter::defaultCenter();
    // Observed only now, so a locale or zone notice cannot reset alarms halfway through the
    // launch. The tokens are kept for the destructor.
    m_localeToken = center.observe(km::app::PlatformNotices::kLocaleChanged, nullptr,
                                   [this](const km::Notification &n) { localeChangedWithNotification(n); });
    m_zoneToken = center.observe(km::app::PlatformNotices::kTimeZoneChanged, nullptr,
                                 [this](const km::Notification &n) { timeZoneChangedWithNotification(n); });

    m_hooks.becomeUserNotificationDelegate();
    restoreTodaySize();
    center.post(kDidFinishCompleteInitialization, this);
}

void AppDelegate::restoreTodaySize()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString stored = defaults->stringForKey(windowSizeKey());
    if (stored.isEmpty())
        return;
    const QSizeF size = km::app::NSSizeFromString(stored);
    // The limit itself is excluded: a stored height of 380 is ignored and lastWindowSize() stays
    // as it was, while 381 is taken. The accepted size is written back in the form
    // NSStringFromSize() gives.
    if (size.height() > minimumHeight()) {
        m_lastWindowSize = size;
        defaults->setObjectForKey(km::app::NSStringFromSize(size), windowSizeKey());
    }
}

void AppDelegate::localeChangedWithNotification(const km::Notification &)
{
    // Caches first, then alarms, then the notification: alarms and observers that format times
    // again must not meet texts kept for the old locale.
    m_hooks.resetTimeFormatCache();
    m_hooks.formatterCacheLocaleChanged();
    km::app::AppServices::shared().alarms().resetAlarms();
    km::NotificationCenter::defaultCenter().post(kDateTimeTimeZoneChanged);
}

void AppDelegate::timeZoneChangedWithNotification(const km::Notification &)
{
    // A new zone affects the calendar and date-time caches, which the locale handler leaves alone;
    // the formatter cache is told in both cases. Observers get the same notification as for a
    // locale change, so its name does not tell them which of the two happened.
    m_hooks.resetCachedCalendar();
    m_hooks.resetDateTimeCaches();
    m_hooks.formatterCacheLocaleChanged();
    km::app::AppServices::shared().alarms().resetAlarms();
    km::NotificationCenter::defaultCenter().post(kDateTimeTimeZoneChanged);
}
