/*
 * Prepares the process-wide services that the panes use and puts them back after each test. The
 * hot keys, alarms, sounds and prompter are replaced before the store is first asked for, and the
 * refresh sender is set early so that it records from then on. Teardown releases the window first,
 * while the fakes it may use are still in place, and leaves the base class until last.
 */
#include "PanesFixture.h"

#include "platform/objectstore/Context.h"
#include "preferences/AlarmSoundTryOut.h"
#include "preferences/GlobalShortcut.h"
#include "preferences/KMPreferencesWindow.h"
#include "preferences/PreferencesServices.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

namespace km::test {

void PanesTest::adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps)
{
    steps.initialDataSteps << &KMCalCalendarStoreDefaultCalendars::createInitialData;
}

void PanesTest::SetUp()
{
    StoreTest::SetUp();
    defaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    defaults()->setRefreshSender([this](const QString &key) {
        // The list is guarded by the same lock wherever it is touched, so a refresh may arrive on
        // another thread.
        QMutexLocker l(&m_lock);
        m_refreshes << key;
    });
    km::hotkeys::HotKeys::setSharedForTesting(&hotKeys);
    PreferencesServices::registerServices();
    km::app::AppServices::shared().setAlarms(alarms);
    AlarmSoundTryOut::setSoundPlayer(sounds);
    prompter = ScriptedPrompter::install();
    // Whatever this first use and the queued work record is cleared below, so each test starts
    // with an empty list.
    store();
    drainMainQueue();
    clearRefreshes();
}

void PanesTest::TearDown()
{
    KMPreferencesWindow::releaseSharedWindow();
    drainMainQueue();
    ScriptedPrompter::uninstall();
    AlarmSoundTryOut::setSoundPlayer(nullptr);
    GlobalShortcut::unregisterAll();
    km::hotkeys::HotKeys::setSharedForTesting(nullptr);
    KMPreferencesWindow::unregisterAllPanesForTesting();
    KMDefaultKeys::setSharedCacheReset({});
    km::app::AppServices::shared().reset();
    // The sender captures this fixture, so it must not outlive it.
    defaults()->setRefreshSender({});
    StoreTest::TearDown();
}

KMSharedUserDefaultsController *PanesTest::defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

QStringList PanesTest::refreshes()
{
    QMutexLocker l(&m_lock);
    return m_refreshes;
}

void PanesTest::clearRefreshes()
{
    QMutexLocker l(&m_lock);
    m_refreshes.clear();
}

km::ostore::ObjectRef<> PanesTest::addCalendar(const QString &title)
{
    km::ostore::ObjectRef<> calendar = store()->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", title);
    store()->saveChanges();
    drainMainQueue();
    return calendar;
}

QString PanesTest::uriOf(const km::ostore::ManagedObject *object)
{
    return KMCalCalendarStoreLookups::URIForObject(object).toString();
}

} // namespace km::test
