// The helper's application delegate: the launch order in two halves, and the handlers of locale
// and time-zone changes. Every step goes through a hook so the order can be checked with fakes;
// the defaults are the real subsystems.
#pragma once

#include "platform/base/NotificationCenter.h"
#include "store/KMCalCalendarStore.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>

class KMDistributedController;
class KMCalCalendarStoreLink;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString kDidFinishCompleteInitialization =
        QStringLiteral("KMApplicationDidFinishCompleteInitializationNotification");
    static inline const QString &kDateTimeTimeZoneChanged = ::DateTimeTimeZoneChanged;

    struct Hooks {
        // First half.
        std::function<void()> createState;
        std::function<void()> initializeDefaults;
        std::function<void()> createScheduler;
        // Second half.
        std::function<QString()> displayableVersionString;
        std::function<QString()> bundlePath;
        // Registers the store's, the series' and the settings' link handlers and opens the default
        // store (before the listener, so the main application never reaches a closed store).
        std::function<void()> openStore;
        // Starts the link; the link object, or null when there is none.
        std::function<KMDistributedController *()> setupXPCListener;
        std::function<void()> registerShortcuts;
        std::function<void()> setupMenuBarItem;
        std::function<void()> setupMessageCheck;
        std::function<void()> becomeUserNotificationDelegate;
        // Locale and zone handlers.
        std::function<void()> resetTimeFormatCache;
        std::function<void()> resetCachedCalendar;
        std::function<void()> resetDateTimeCaches;
        std::function<void()> formatterCacheLocaleChanged;
    };
    // The real subsystems; linkAvailable false leaves the link out (no session bus).
    static Hooks defaultHooks(bool linkAvailable);

    explicit AppDelegate(Hooks hooks, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    void localeChangedWithNotification(const km::Notification &notification);
    void timeZoneChangedWithNotification(const km::Notification &notification);

    // The state the delegate declares for the status item, popover and Today window.
    QString windowSizeKey() const { return QStringLiteral("AlmanderTodaySize"); }
    double minimumHeight() const { return 380.0; }
    QSizeF lastWindowSize() const { return m_lastWindowSize; }
    void setLastWindowSize(const QSizeF &size) { m_lastWindowSize = size; }
    // The version item's title ("Almander Helper" and the version), set in the second half of launch.
    QString versionTitle() const { return m_versionTitle; }
    KMDistributedController *distributedController() const { return m_distributedController; }

private:
    void restoreTodaySize();

    Hooks m_hooks;
    QSizeF m_lastWindowSize;
    QString m_versionTitle;
    KMDistributedController *m_distributedController = nullptr;
    km::NotificationCenter::Token m_localeToken = 0;
    km::NotificationCenter::Token m_zoneToken = 0;
};
