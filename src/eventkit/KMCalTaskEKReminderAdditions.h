// KMCalTask(EKReminderAdditions): a task that mirrors a system reminder. Reads every reminder field
// into the task, decides whether the task is out of date against its reminder, and converts alarms
// and locations both ways. Used on the thread of the task's store.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKReminder.h"

#include <QList>
#include <QString>

class KMCalTask;
class KMLocation;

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

private:
    // The relative trigger the reading rule makes of a reminder alarm's offset.
    double relativeTriggerForOffset(double offset) const;
    bool dueAtTime(const km::syscal::EKAlarm &alarm) const;

    KMCalTask &m_task;
};
