// km_notification_scheduler: schedules notifications on a pending file and exits, as a run of the
// program that quits before they come due; with --loop it keeps rescheduling until killed.
//   km_notification_scheduler FILE NAME COUNT SECONDS [--loop]
// schedules COUNT notifications SECONDS from now (identifiers "NAME-1", ..., titles "NAME 1", ...),
// prints "SCHEDULED" and exits; --loop then replaces them again and again, printing "SAVING" once.
#include "platform/usernotify/UserNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <cstdio>

using namespace km::unotify;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    // No bus: the pending file is all this run touches.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/km-no-bus"),
                                                               QStringLiteral("km-no-bus"));
    UserNotificationCenter center(none, args[1]);
    const QString name = args[2];
    const int count = args[3].toInt();
    const double seconds = args[4].toDouble();
    const auto scheduleAll = [&](int round) {
        for (int i = 1; i <= count; ++i) {
            UserNotification n;
            n.identifier = QStringLiteral("%1-%2").arg(name).arg(i);
            n.title = QStringLiteral("%1 %2").arg(name).arg(i);
            n.informativeText = QStringLiteral("Round %1 ").arg(round) + QString(200, QLatin1Char('x'));
            n.deliveryDate = km::Date::now().addingTimeInterval(seconds);
            center.scheduleNotification(n);
        }
    };
    scheduleAll(0);
    std::puts("SCHEDULED");
    std::fflush(stdout);
    if (!args.contains(QStringLiteral("--loop")))
        return 0;
    std::puts("SAVING");
    std::fflush(stdout);
    for (int round = 1;; ++round)
        scheduleAll(round);
}
