#include "ReminderFixture.h"

#include "eventkit/KMCalTaskEKReminderAdditions.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>

namespace km::eventkit::test {

void ReminderFixture::SetUp()
{
    EventKitFixture::SetUp();
    makeListFolder(QStringLiteral("tasks"), QStringLiteral("Tasks"));
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(true, EventKitController::kReminderSupportOnKey);
    writeFile(m_dir.path() + QStringLiteral("/todoman.py"),
              QStringLiteral("path = \"%1/*\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
                             "cache_path = \"%2/todoman.db\"\n")
                  .arg(root(), m_dir.path())
                  .toUtf8());
}

QString ReminderFixture::makeListFolder(const QString &name, const QString &displayName, const QString &color)
{
    // An empty folder is a calendar unless the program made it as a reminder list.
    const QString path = makeFolder(name, displayName, color);
    // The folder must exist by now, because Qt returns an empty canonical path for a missing one.
    // The canonical form also resolves symbolic links, so the list is registered under its real
    // path.
    km::syscal::addReminderListFolder(QFileInfo(path).canonicalFilePath());
    return path;
}

EventKitController *ReminderFixture::startReminders()
{
    startController();
    // The status is set on the controller, so it can only follow startController.
    controller->setReminderAuthorizationStatusForTesting(km::syscal::EKAuthorizationStatusAuthorized);
    return controller.get();
}

EventKitController::Environment ReminderFixture::unansweredReminders()
{
    EventKitController::Environment e;
    e.authorizationStatus = [](int type) {
        return type == km::syscal::EKEntityTypeReminder ? km::syscal::EKAuthorizationStatusNotDetermined
                                                        : km::syscal::EKAuthorizationStatusAuthorized;
    };
    // For reminders the completion is dropped without a call, which leaves the controller waiting
    // for an answer. Events are granted at once.
    e.requestAccess = [](km::syscal::EKEventStore &, int type, EventKitController::Completion completion) {
        if (type != km::syscal::EKEntityTypeReminder)
            completion(true, km::Error());
    };
    return e;
}

QByteArray ReminderFixture::todoman(const QStringList &args)
{
    return runPeer(QStringLiteral("todoman"), QStringList{QStringLiteral("--config"), m_dir.path() + QStringLiteral("/todoman.py")} + args);
}

void ReminderFixture::writeTodo(const QString &stem, const QStringList &lines)
{
    writeItem(folder(), stem,
              QStringList{QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:uid-%1").arg(stem),
                          QStringLiteral("DTSTAMP:20270101T000000Z")} +
                  lines + QStringList{QStringLiteral("END:VTODO")});
    // Before the controller exists there is no event store to refresh.
    if (controller)
        controller->eventKitReminderStore()->refreshSourcesIfNecessary();
}

void ReminderFixture::setFileTime(const QString &stem, double seconds)
{
    // The argument counts from 2001, while the file system counts from 1970. Whole seconds and the
    // fraction are then split: a fraction of .25 becomes 250000000 nanoseconds.
    const double unix = seconds + km::Date::kUnixOffset;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(unix);
    times[0].tv_nsec = times[1].tv_nsec = long(std::llround((unix - double(time_t(unix))) * 1e9));
    const QByteArray path = QFile::encodeName(folder() + QLatin1Char('/') + stem + QStringLiteral(".ics"));
    // A failure leaves only this helper, not the calling test, and skips the re-read.
    ASSERT_EQ(utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    controller->eventKitReminderStore()->refreshSourcesIfNecessary();
}

km::syscal::EKReminderPtr ReminderFixture::reminder(const QString &stem)
{
    // Null if nothing has this identifier, or if the item found is not a reminder.
    return std::dynamic_pointer_cast<km::syscal::EKReminder>(
        controller->eventKitReminderStore()->calendarItemWithIdentifier(stem));
}

km::syscal::EKReminderPtr ReminderFixture::reminderTitled(const QString &title)
{
    auto *s = controller->eventKitReminderStore();
    // Two predicates without limits on dates or lists cover open and completed reminders. Open
    // ones are searched first and win if titles repeat.
    const auto predicates = {s->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars({}, {}, {}),
                             s->predicateForCompletedRemindersWithCompletionDateStartingEndingCalendars({}, {}, {})};
    for (const auto &p : predicates)
        for (const auto &r : s->remindersMatchingPredicate(p))
            if (r->title() == title)
                return r;
    return nullptr;
}

KMCalTask *ReminderFixture::mirrorTask(const km::syscal::EKReminderPtr &reminder)
{
    // Called for its effect: the projects of the lists have to be there before the copy, so that
    // the task can be put under its own.
    controller->projectDictionaryUsingStore(store());
    auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalTask")));
    if (!task)
        return nullptr;
    task->setIsEKReminder(true);
    KMCalTaskEKReminderAdditions(*task).copyDataFromEkReminderAsReminder(reminder, true);
    return task;
}

km::Error ReminderFixture::saveAsBridge()
{
    // The flag must cover the save and nothing more. Left on, later saves meant as the user's
    // would not be written back either.
    store()->setIsEventKitControllerOperation(true);
    const km::Error error = store()->saveChanges();
    store()->setIsEventKitControllerOperation(false);
    return error;
}

} // namespace km::eventkit::test
