// A system-calendar bridge that records the store's calls and answers calendar keys from a table.
#pragma once

#include "store/IEventKitBridge.h"

#include <QHash>
#include <QStringList>
#include <mutex>

namespace km::test
{

// A test sets the public fields to choose the answers, runs the store code, then compares calls()
// with the lines it expects.
class FakeEventKitBridge : public km::store::IEventKitBridge
{
public:
    void insertObjectsIntoEKStore(const km::ostore::ObjectList &objects) override;
    km::Error commitBatch() override;
    void batchDeleteReminders(const km::ostore::ObjectList &tasks) override;
    void deleteProject(km::ostore::ManagedObject *project) override;
    void handleEKDictionaryDidGetUpdated() override;
    std::optional<km::store::EventKitCalendarKeys>
    calendarKeysForIdentifier(const QString &calendarIdentifier) override;

    // "updateReminder <title>"; "reminderForTask <title>" answered with `reminder`.
    void updateReminder(km::ostore::ManagedObject *task) override;
    std::shared_ptr<km::syscal::EKReminder> reminderForTask(const km::ostore::ManagedObject *task) override;
    // No value until the test sets one, so by default no reminder store change is reported.
    std::optional<km::Date> timeOfLastEKReminderStoreChange() const override { return reminderStoreChanged; }

    // The three state queries return the fields below directly, without taking the mutex or adding
    // to the log.
    bool enabledEvents() const override { return eventsOn; }
    bool enabledReminders() const override { return remindersOn; }
    bool isResettingCalendarCache() const override { return resettingCalendarCache; }

    void addCalendar(const km::store::EventKitCalendarKeys &keys);
    // Calls in order, e.g. "insert 2", "commit", "deleteReminders 16", "deleteProject Lists".
    QStringList calls() const;

    // Both kinds start switched off, so a test that needs events or reminders has to turn them on.
    // Set these fields before another thread uses the bridge, as the mutex does not cover writes
    // to them.
    bool eventsOn = false;
    bool remindersOn = false;
    bool resettingCalendarCache = false;
    std::shared_ptr<km::syscal::EKReminder> reminder;
    std::optional<km::Date> reminderStoreChanged;

private:
    // Mutable because calls() is const and still has to lock.
    mutable std::mutex m_mutex;
    QStringList m_calls;
    // Keyed by each entry's own calendarIdentifier.
    QHash<QString, km::store::EventKitCalendarKeys> m_calendars;
};

} // namespace km::test
