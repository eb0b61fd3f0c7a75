// KMCalTask(EKReminderAdditions): a task that mirrors a system reminder. Reads every reminder field
// into the task, decides whether the task is out of date against its reminder, and converts alarms
// and locations both ways, and writes the task back to its reminder. Used on the thread of the
// task's store.
#pragma once

#include "platform/base/Error.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKReminder.h"

#include <QList>
#include <QString>

class KMCalTask;
class KMLocation;
namespace km::syscal {
class EKEventStore;
}

class KMCalTaskEKReminderAdditions {
public:
    explicit KMCalTaskEKReminderAdditions(KMCalTask &task) : m_task(task) {}

    // mirror: the task becomes the reminder's mirror (identifier, project); otherwise the task
    // only takes the reminder's values and does not keep it.
    void copyDataFromEkReminderAsReminder(const km::syscal::EKReminderPtr &reminder, bool mirror);
    // True when the task was read again because the change test found it out of date.
    bool updateDataIfNecessaryFromEkReminder(const km::syscal::EKReminderPtr &reminder);
    void _updateCoreDataPropertiesFromEKAsReminder(bool mirror);
    bool _coreDataPropertiesNeedUpdating();
    bool cacheRelatedData() { return false; }

    // New alarms of the task's store for the reminder's alarms without a place.
    km::ostore::ObjectList kmAlarmsForEKAlarms(const QList<km::syscal::EKAlarm> &alarms);
    bool kmAlarmsAreSameAsEkAlarms(const QList<km::syscal::EKAlarm> &alarms) const;
    // New locations of the task's store for the reminder's alarms with a titled place.
    km::ostore::ObjectList kmLocationsForEKAlarms(const QList<km::syscal::EKAlarm> &alarms);
    bool kmLocationsAreSameAsEkAlarms(const QList<km::syscal::EKAlarm> &alarms) const;
    // The reminder alarms of the task's alarms (absolute) and, for a local or CalDAV list (or
    // none), of its locations.
    QList<km::syscal::EKAlarm> ekAlarmsWithEKCalendar(const km::syscal::EKCalendarPtr &calendar) const;
    // "title\ndescription", or the title alone without a description.
    static QString propertiesForLocation(const KMLocation &location);

    // Writes the task to its reminder (a new one when it has none) in the list of its project, or
    // the default list, and saves it in the store with the commit flag; then the icon and colour
    // go to the extra data. Before reminder access is known the task is held for later instead.
    // A refused save, or a reminder left without a list, is logged and returned.
    km::Error saveChangesToEKStoreCommit(km::syscal::EKEventStore *store, bool commit);

private:
    // The relative trigger the reading rule makes of a reminder alarm's offset.
    double relativeTriggerForOffset(double offset) const;
    bool dueAtTime(const km::syscal::EKAlarm &alarm) const;
    // Puts the reminder into the list it belongs to; one that leaves another list is saved there
    // at once (a refusal goes to *error).
    void moveToList(const km::syscal::EKReminderPtr &reminder, km::syscal::EKEventStore *store, bool commit,
                    km::Error *error);
    // One save of the reminder: createdDate, ekReminder and externalIdentifier follow it.
    km::Error saveReminder(const km::syscal::EKReminderPtr &reminder, km::syscal::EKEventStore *store, bool commit);
    void writeDates(km::syscal::EKReminder &reminder);
    void writeExtraData(const km::syscal::EKReminder &reminder, const QStringList &changed, bool inserted);

    KMCalTask &m_task;
};
