// The panes' tests: a fresh store with the built-in calendars, registered defaults, the refreshes
// the settings would send recorded, the scripted prompter, and fakes for the alarms and sounds.
#pragma once

#include "FakeHotKeys.h"
#include "app/AppServices.h"
#include "platform/usernotify/NotificationSounds.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"

#include <QMutex>
#include <QStringList>
#include <memory>

namespace km::test {

struct CountingAlarms : km::app::IAlarmService {
    void startupCheck() override {}
    void resetAlarms() override { ++resets; }
    int resets = 0;
};

struct RecordingSoundPlayer : km::unotify::SoundPlayer {
    void play(const QString &file) override { played << file; }
    QStringList played;
};

class PanesTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override;

    static KMSharedUserDefaultsController *defaults();
    QStringList refreshes();
    void clearRefreshes();
    // A saved calendar of the store.
    km::ostore::ObjectRef<> addCalendar(const QString &title);
    static QString uriOf(const km::ostore::ManagedObject *object);

    std::shared_ptr<ScriptedPrompter> prompter;
    std::shared_ptr<CountingAlarms> alarms = std::make_shared<CountingAlarms>();
    std::shared_ptr<RecordingSoundPlayer> sounds = std::make_shared<RecordingSoundPlayer>();
    FakeHotKeys hotKeys;

private:
    QMutex m_lock;
    QStringList m_refreshes;
};

} // namespace km::test
