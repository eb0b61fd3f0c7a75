// Turns the system's change signals into the in-process notices the program observes:
//   "NSSystemTimeZoneDidChangeNotification"  the zone file (/etc/localtime) now names another zone,
//                                            checked on a change of its folder and on timedate1's
//                                            PropertiesChanged when a system bus exists
//   "NSCurrentLocaleDidChangeNotification"   QEvent::LocaleChange reaching the application
//   "NSSystemClockDidChangeNotification"     the wall clock was set (timerfd, TFD_TIMER_CANCEL_ON_SET)
//   "NSCalendarDayChangedNotification"       midnight of the default time zone
// Each is posted on the default notification centre on the main thread, no object.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QSocketNotifier;
class QTimer;

namespace km {
class TimeZone;
}

namespace km {

class PlatformNotices : public QObject {
    Q_OBJECT
public:
    static inline const QString kTimeZoneChanged = QStringLiteral("NSSystemTimeZoneDidChangeNotification");
    static inline const QString kLocaleChanged = QStringLiteral("NSCurrentLocaleDidChangeNotification");
    static inline const QString kClockChanged = QStringLiteral("NSSystemClockDidChangeNotification");
    static inline const QString kDayChanged = QStringLiteral("NSCalendarDayChangedNotification");

    struct Options {
        QString localtimePath = QStringLiteral("/etc/localtime");
        bool useSystemBus = true;
        bool watchClock = true;
    };

    explicit PlatformNotices(const Options &options, QObject *parent = nullptr);
    ~PlatformNotices() override;

    // The first instant of the day after the one holding t, in zone (seconds since 2001).
    static double nextDayStart(const km::TimeZone &zone, double t);
    // When the next "NSCalendarDayChangedNotification" is due (seconds since 2001).
    double nextDayChange() const { return m_nextDayChange; }
    // Arms the day-change timer again from now (after a zone or clock change).
    void rearmDayChange();

    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    // Compares the zone file with what was seen last; posts once when it changed.
    void checkTimeZoneFile();

private:
    QByteArray zoneFileIdentity() const;
    void armClockWatch();
    void clockFired();
    void dayTimerFired();

    Options m_options;
    QByteArray m_zoneIdentity;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_dayTimer = nullptr;
    QSocketNotifier *m_clockNotifier = nullptr;
    int m_clockFd = -1;
    double m_nextDayChange = 0;
};

} // namespace km
