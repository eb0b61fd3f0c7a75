// A second start of the helper asks the running one, over the helper's own bus name, to show its
// Today window, and leaves; the running one answers on the object below.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>

namespace km::app {

class TodayWindowActivation {
public:
    static QString objectPath();
    static QString interfaceName();

    // Answers "Show" on connection (the one owning the helper's name) by calling show on the
    // main thread. Anyone in the session may ask: it only brings a window forward. False when the
    // object could not be registered.
    static bool registerOn(QDBusConnection connection, std::function<void()> show);
    static void unregisterFrom(QDBusConnection connection);

    // Asks the helper owning service (empty: the helper's own name) to show its Today window;
    // true once it answered.
    static bool askRunningHelper(const QString &service = QString(), int timeoutMs = 5000,
                                 QDBusConnection connection = QDBusConnection::sessionBus());
};

} // namespace km::app
