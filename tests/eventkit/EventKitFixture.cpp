/*
 * Sets up a private calendar world for each event test, drives the main queue by hand and offers
 * helpers that write folders, read the system store or run khal as a separate process. SetUp
 * installs the prompter, the folder and time zone providers and the switch, after which a test
 * writes its files and calls startController. Work that the controller puts on the main queue runs
 * when a helper pumps it, so results are waited for with pumpUntil. TearDown undoes this in an
 * order that lets the controller finish while its surroundings still exist.
 */
#include "EventKitFixture.h"

#include "eventkit/KMCalEventEK.h"
#include "platform/base/MainQueue.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/SpawnPeer.h"
#include "support/VdirFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sys/wait.h>

namespace km::eventkit::test {

void EventKitFixture::SetUp()
{
    StoreTest::SetUp();
    km::setAlertPrompter(std::make_shared<ClosingPrompter>());
    ASSERT_TRUE(m_dir.isValid());
    QDir().mkpath(root());
    QDir().mkpath(secondRoot());
    const QString r = root(), second = secondRoot();
    // The provider reads m_secondKind each time it is asked; -1 leaves the second tree out. It
    // holds this, so TearDown has to take it away before the fixture is gone.
    km::syscal::setFolderConfigurationProvider([this, r, second] {
        QVariantList sources{QVariantMap{{QStringLiteral("path"), r}, {QStringLiteral("kind"), 0},
                                         {QStringLiteral("title"), QStringLiteral("Home")}}};
        if (m_secondKind >= 0)
            sources << QVariantMap{{QStringLiteral("path"), second}, {QStringLiteral("kind"), m_secondKind},
                                   {QStringLiteral("title"), QStringLiteral("Feeds")}};
        return sources;
    });
    // The same zone is given to the peers in runPeer and to khal's configuration, so that a wall
    // time such as 10:00 means the same moment on both sides.
    const QTimeZone zone("Europe/Berlin");
    km::syscal::setTimeZoneProvider([zone] { return zone; });
    KMDefaultKeys::sharedGroupDefaults()->setBoolForKey(true, EventKitController::kSupportOnKey);
    store(); // opens the database
}

void EventKitFixture::TearDown()
{
    // A case's own prompter (or none: the message box) is gone by now; what the controller still
    // raises while it winds down is closed.
    km::setAlertPrompter(std::make_shared<ClosingPrompter>());
    // Runs what is already queued while the controller still exists. The second drain, after the
    // reset, runs what its destruction may have queued, before the providers are removed.
    drainMainQueue();
    controller.reset();
    drainMainQueue();
    km::syscal::setFolderConfigurationProvider(nullptr);
    km::syscal::setTimeZoneProvider(nullptr);
    // SetUp installs no such provider; this clears one that a test has set for itself.
    km::syscal::setUserAddressesProvider(nullptr);
    StoreTest::TearDown();
    // Last, so that an alert raised during the store's own teardown still meets the closing
    // prompter.
    km::setAlertPrompter(nullptr);
}

// A null display name is turned into an empty one, while an empty color is turned into a null one,
// so the two arguments are told apart by different rules. Without underRoot the folder goes into
// the local tree.
QString EventKitFixture::makeFolder(const QString &name, const QString &displayName, const QString &color,
                                    const QString &underRoot)
{
    const QString path = (underRoot.isEmpty() ? root() : underRoot) + QLatin1Char('/') + name;
    return km::test::makeCalendarFolder(path, displayName.isNull() ? QStringLiteral("") : displayName,
                                        color.isEmpty() ? QString() : color);
}

void EventKitFixture::writeFile(const QString &path, const QByteArray &bytes) { km::test::writeTestFile(path, bytes); }

void EventKitFixture::writeItem(const QString &folder, const QString &stem, const QStringList &componentLines)
{
    writeFile(folder + QLatin1Char('/') + stem + QStringLiteral(".ics"), km::test::calendarText(componentLines));
}

// Registration and the controllerMade hook come before the first pump, so a test can still adjust
// the controller before its queued start-up work runs. Starting again replaces the controller held
// so far.
EventKitController *EventKitFixture::startController(EventKitController::Environment environment, bool waitForAnswer)
{
    controller = std::make_unique<EventKitController>(std::move(environment));
    EventKitController::registerWithStoreAndLink(controller.get(), nullptr);
    controllerMade(*controller);
    if (waitForAnswer) {
        // The switch ends the wait as well, since a denied request turns it off.
        EXPECT_TRUE(pumpUntil([this] { return controller->ekEventAuthorizationCheckComplete() ||
                                          !KMDefaultKeys::sharedGroupDefaults()->boolForKey(EventKitController::kSupportOnKey); }));
    }
    // Lets follow-up work on the main queue run, also when no answer is waited for.
    pumpFor(0.2);
    return controller.get();
}

void EventKitFixture::rescan()
{
    controller->eventKitStore()->refreshSourcesIfNecessary();
}

// The condition is tested first, so one that already holds returns at once without running any
// queued work. Otherwise it is called again about every 10 ms, and so has to bear repeated calls.
bool EventKitFixture::pumpUntil(const std::function<bool()> &done, double timeoutSeconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutSeconds * 1000)
            return false;
        drainMainQueue();
        QThread::msleep(10);
    }
    return true;
}

// Runs for the full time whatever happens, which suits tests that something does not occur.
void EventKitFixture::pumpFor(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        drainMainQueue();
        QThread::msleep(10);
    }
}

// The source type is compared too, because the second tree may hold a folder of the same name.
// Gives an empty string when nothing matches.
QString EventKitFixture::eventCalendarID(const QString &folderName) const
{
    for (const auto &calendar : controller->allEventEKCalendars())
        if (calendar->folderName() == folderName && calendar->source()->sourceType() == km::syscal::EKSourceTypeLocal)
            return calendar->calendarIdentifier();
    return QString();
}

QStringList EventKitFixture::mirrorTitles()
{
    QStringList titles;
    for (const auto &row : EventKitController::fetchMirrors(store()))
        titles << row->title();
    // Makes the result independent of the order in which the rows are fetched.
    titles.sort();
    return titles;
}

// Returns a pointer that does not own the row, or null when no mirror has this identifier.
KMCalCalendarEK *EventKitFixture::mirrorFor(const QString &calendarIdentifier)
{
    for (const auto &row : EventKitController::fetchMirrors(store()))
        if (row->externalIdentifier() == calendarIdentifier)
            return row.get();
    return nullptr;
}

QList<km::syscal::EKEventPtr> EventKitFixture::systemEvents(km::Date from, km::Date to) const
{
    auto *s = controller->eventKitStore();
    return s->eventsMatchingPredicate(s->predicateForEventsWithStartDateEndDateCalendars(from, to, std::nullopt));
}

// The store's flag is raised before the insertion and lowered only after the save, so that both
// run as the controller's own operation. If the insertion fails, the test is marked as failed and
// null is returned.
KMCalEventEK *EventKitFixture::cacheRow(const km::syscal::EKEventPtr &event)
{
    store()->setIsEventKitControllerOperation(true);
    auto *row = dynamic_cast<KMCalEventEK *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEventEK")));
    EXPECT_TRUE(row);
    if (row)
        row->copyDataFromEkEvent(event);
    EXPECT_TRUE(store()->saveChanges().isNull());
    store()->setIsEventKitControllerOperation(false);
    return row;
}

// A failure is recorded without stopping the test, and the output gathered so far is still
// returned.
QByteArray EventKitFixture::runPeer(const QString &program, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    const km::test::PeerResult r = km::test::spawnPeer(program, args, env, 120000);
    EXPECT_TRUE(r.finished) << program.toStdString() << ": " << r.err.toStdString();
    // WEXITSTATUS has a meaning only for a process that exited by itself, so one killed by a
    // signal is ruled out first.
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
        << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
    return r.out;
}

QByteArray EventKitFixture::khal(const QStringList &args)
{
    const QString conf = m_dir.path() + QStringLiteral("/khal.conf");
    // Written on the first call and reused afterwards. The path pattern covers the local tree
    // only, not the second one. Both values go into one arg() call, which replaces a percent sign
    // followed by a digit, so %H, %M and the like reach khal unchanged.
    if (!QFileInfo::exists(conf))
        writeFile(conf, QStringLiteral("[calendars]\n[[local]]\npath = %1/*\ntype = discover\n[locale]\n"
                                       "timeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                                       "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                                       "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n"
                                       "[sqlite]\npath = %2/khal.db\n")
                            .arg(root(), m_dir.path())
                            .toUtf8());
    return runPeer(QStringLiteral("khal"), QStringList{QStringLiteral("-c"), conf} + args);
}

QByteArray EventKitFixture::khalAnswering(const QStringList &args, const QString &answers)
{
    khal({QStringLiteral("printcalendars")}); // writes the configuration
    // The shell takes the answers as $1 and the configuration as $2, and after the shift passes
    // the rest on to khal, so nothing needs quoting. A pipeline exits with the status of its last
    // command, so runPeer's check applies to khal.
    return runPeer(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"), QStringLiteral("answers=$1; conf=$2; shift 2; printf '%s\n' \"$answers\" | khal -c \"$conf\" \"$@\""),
                               QStringLiteral("sh"), answers, m_dir.path() + QStringLiteral("/khal.conf")}
                       + args);
}

} // namespace km::eventkit::test
