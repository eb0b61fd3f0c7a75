/*
 * Turns the store's calls into lines of text, in the order they arrive, and reaches no system
 * calendar. Calendar keys are the exception: they are looked up in a table that the test fills
 * through addCalendar(), and lookups leave no line in the log. One mutex guards both the log and
 * the table.
 */
#include "support/FakeEventKitBridge.h"

namespace km::test {

void FakeEventKitBridge::insertObjectsIntoEKStore(const km::ostore::ObjectList &objects)
{
    std::lock_guard lock(m_mutex);
    // Only the number of objects is kept, so a test can check batch sizes but not which rows were
    // in a batch.
    m_calls << QStringLiteral("insert %1").arg(objects.size());
}

km::Error FakeEventKitBridge::commitBatch()
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("commit");
    // A default-constructed error means success, so a commit here never fails.
    return {};
}

void FakeEventKitBridge::batchDeleteReminders(const km::ostore::ObjectList &tasks)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("deleteReminders %1").arg(tasks.size());
}

void FakeEventKitBridge::deleteProject(km::ostore::ManagedObject *project)
{
    std::lock_guard lock(m_mutex);
    // A null project is logged with an empty title. updateReminder() and reminderForTask() have no
    // such check and need a task.
    m_calls
        << QStringLiteral("deleteProject %1").arg(project ? project->value(u"title").toString() : QString());
}

void FakeEventKitBridge::handleEKDictionaryDidGetUpdated()
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("updated");
}

std::optional<km::store::EventKitCalendarKeys>
FakeEventKitBridge::calendarKeysForIdentifier(const QString &calendarIdentifier)
{
    std::lock_guard lock(m_mutex);
    auto it = m_calendars.constFind(calendarIdentifier);
    // An identifier not added beforehand gives no value, which callers can tell apart from keys
    // with empty fields.
    if (it == m_calendars.cend())
        return std::nullopt;
    return *it;
}

void FakeEventKitBridge::updateReminder(km::ostore::ManagedObject *task)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("updateReminder %1").arg(task->value(u"title").toString());
}

std::shared_ptr<km::syscal::EKReminder> FakeEventKitBridge::reminderForTask(const km::ostore::ManagedObject *task)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("reminderForTask %1").arg(task->value(u"title").toString());
    // The same reminder is returned whatever the task, and it is null until the test sets one.
    return reminder;
}

void FakeEventKitBridge::addCalendar(const km::store::EventKitCalendarKeys &keys)
{
    std::lock_guard lock(m_mutex);
    // Adding keys with an identifier already in the table replaces the earlier entry.
    m_calendars.insert(keys.calendarIdentifier, keys);
}

QStringList FakeEventKitBridge::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

} // namespace km::test
