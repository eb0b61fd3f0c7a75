// Members of KMCalTask: the task as VTODO components, its e-mail data and its dropped files.
#include "model/KMCalTask.h"

#include "foundation/dates/DateState.h"
#include "icalendar/ICCalendar.h"
#include "icalendar/ICTime.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTaskICalPriority.h"
#include "model/KMDroppedICSFile.h"
#include "model/KMProject.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QDateTime>
#include <QSet>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectID;

namespace {

// Recurrence type 2: the task repeats by its start date, so DTSTART is its own start.
constexpr qint64 kRepeatByStartDate = 2;

bool present(const QVariant &v) { return v.isValid() && !v.isNull(); }

ICXPropertyPtr textProperty(const QString &name, const QString &text) { return ICXProperty::xPropertyWithNameXValue(name, text); }

// The value is written as a whole number, whatever numeric type the attribute has.
ICXPropertyPtr numberProperty(const QString &name, const QVariant &number)
{
    return ICXProperty::xPropertyWithNameXValue(name, QString::number(number.toLongLong()));
}

// An empty value leaves the parameter out altogether instead of writing it blank.
void addParameter(ICXProperty &p, const QString &name, const QString &value)
{
    if (!value.isEmpty())
        p.xParameters().append(ICXParameter::parameterWithNameAndValue(name, value));
}

// A date of the task in zone. A date-only value is the wall-clock reading stored as GMT, so its
// day is taken in UTC whatever the zone.
ICDatePtr taskDate(Date date, const QTimeZone &zone, bool dateOnly)
{
    // A date-only 5 June stored as 23:59:59 GMT would read as 6 June in a zone two hours ahead,
    // hence GMT for such values.
    return std::make_shared<ICDate>(date, dateOnly ? ic::gmtZone() : zone, dateOnly);
}

// One writer handles one task. Writers for subtasks share the calendar and the set of written
// tasks by reference, so both must outlive them. The private methods depend on the rule, dates and
// zone that write() loads first.
class VTodoWriter {
public:
    VTodoWriter(const KMCalTask &task, ICCalendar &calendar, QSet<ObjectID> &written)
        : m_task(task), m_calendar(calendar), m_written(written)
    {
    }

    // The VTODO of the task, then the subtasks'.
    void write(const QString &parentUid)
    {
        // A task reached a second time, through a loop or a repeated entry, is not written again.
        // It is marked before its subtasks are visited, which is what ends a loop.
        if (m_written.contains(m_task.objectID()))
            return;
        m_written.insert(m_task.objectID());
        m_rule = m_task.recurrenceRule();
        m_start = KMCalTask::dateFrom(m_task.value(u"startDateInternal"));
        m_due = KMCalTask::dateFrom(m_task.value(u"endDateInternal"));
        // Needs the rule and both dates loaded just above.
        chooseZone();

        auto todo = std::make_shared<ICToDo>();
        // The UID is generated for this export and is not the task's stored one, so exporting a
        // task twice gives two UIDs. Subtasks refer to their parent by this value.
        todo->uniqueIdentifier = ICUID::uidWithUID(KMAbstractSyncInfo::generateUuidString());
        todo->summary = std::make_shared<ICSummary>(m_task.title());
        todo->priority = ICPriority::priorityWithValue(icalPriorityForTaskPriority(m_task.priority()));
        // The order of these steps matters: writeRule() reads the DTSTART or DUE set here, and
        // writeXProperties() checks whether a rule was added.
        writeDates(*todo);
        writeProgressAndNotes(*todo);
        for (const auto &alarm : m_task.orderedAlarms())
            if (auto *a = dynamic_cast<const KMCalAlarm *>(alarm.get()))
                todo->alarms.append(alarmFor(*a));
        writeRule(*todo);
        writeXProperties(*todo, parentUid);
        // Appended before the subtasks are written, so a parent precedes its children in the
        // calendar.
        m_calendar.toDos.append(todo);

        const QString uid = todo->uniqueIdentifier->uidString();
        for (const auto &sub : m_task.sortedSubtasks())
            if (auto *subtask = dynamic_cast<const KMCalTask *>(sub.get()))
                VTodoWriter(*subtask, m_calendar, m_written).write(uid);
    }

private:
    // A repeating task with dates is written in its rule's zone (the default zone when the rule
    // has none), with that zone's VTIMEZONE; every other task in UTC.
    void chooseZone()
    {
        m_zone = ic::gmtZone();
        // A rule without a start or due date has no time to place in a zone, so UTC remains and no
        // VTIMEZONE is added.
        if (!m_rule || (!m_start && !m_due))
            return;
        m_zone = m_rule->creationTimeZone().value_or(cachedDefaultTimeZone()).qTimeZone();
        const QString id = QString::fromUtf8(m_zone.id());
        // Tasks in the same zone share one VTIMEZONE, found by its identifier.
        for (const auto &z : m_calendar.timeZoneComponents)
            if (z && z->timeZoneID() == id)
                return;
        // The start date, or else the due date, is the reference for building the zone component.
        // If none can be built, the task's times still use the chosen zone.
        if (auto vtimezone = ICTimeZone::timezoneWithTimezone(m_zone, m_start ? *m_start : *m_due))
            m_calendar.timeZoneComponents.append(vtimezone);
    }

    void writeDates(ICToDo &todo)
    {
        const bool dueDateOnly = !m_task.dueDateIncludesTime();
        // iCalendar counts repeats from DTSTART, so a task that repeats by its due date puts that
        // date in both DTSTART and DUE. Its own start survives in X-KM-TASK-40-START_DATE. Without
        // a due date neither property is written, even if the task has a start.
        if (m_rule && m_task.recurrenceType() != kRepeatByStartDate) {
            if (m_due) {
                todo.setDateDue(taskDate(*m_due, m_zone, dueDateOnly));
                todo.dateTimeStart = taskDate(*m_due, m_zone, dueDateOnly);
            }
            return;
        }
        const bool startDateOnly = !m_task.startDateIncludesTime();
        // DTSTART and DUE take one value type: with one side timed, both are date-times, the
        // date-only side at the start of its day, so neither moment is lost.
        const bool mixed = m_start && m_due && startDateOnly != dueDateOnly;
        // With a date-only start on 5 June and a due date of 7 June at 14:00, DTSTART becomes the
        // date-time 5 June 00:00 and DUE keeps 14:00.
        if (m_due)
            todo.setDateDue(mixed && dueDateOnly ? startOfDay(*m_due) : taskDate(*m_due, m_zone, dueDateOnly));
        if (m_start)
            todo.dateTimeStart =
                mixed && startDateOnly ? startOfDay(*m_start) : taskDate(*m_start, m_zone, startDateOnly);
    }

    // A date-only value as the date-time of its day's start in the default zone, written in the
    // task's zone.
    ICDatePtr startOfDay(Date date) const
    {
        // The day is read in UTC, where it was stored, and only then placed in the default zone. A
        // stored 5 June 23:59:59 GMT with a default zone two hours ahead becomes 5 June 00:00
        // local, written as 4 June 22:00 when the task's zone is UTC.
        const QDate day = date.toQDateTime().toUTC().date();
        const QDateTime start(day, QTime(0, 0), cachedDefaultTimeZone().qTimeZone());
        return std::make_shared<ICDate>(Date::fromQDateTime(start), m_zone, false);
    }

    void writeProgressAndNotes(ICToDo &todo)
    {
        // A stored 0 percent is written; only an unset value is left out.
        if (const QVariant percent = m_task.value(u"percentComplete"); present(percent))
            todo.percentComplete = ICPercentComplete::percentCompleteWithValue(int(percent.toLongLong()));
        if (const auto completed = KMCalTask::dateFrom(m_task.value(u"completedDate")))
            todo.dateCompleted = ICDate::dateWithUTCDate(*completed);
        if (const QString notes = m_task.notes(); !notes.isEmpty())
            todo.descriptioniCal = std::make_shared<ICDescription>(notes);
    }

    // Every alarm is exported as a display alarm carrying the task's title. The alarm's own
    // action, sound, e-mail and sequence travel in X- properties when they are set.
    ICAlarmPtr alarmFor(const KMCalAlarm &alarm) const
    {
        auto display = std::make_shared<ICAlarmDisplay>();
        display->setAction(ICAL_ACTION_DISPLAY);
        display->setDescription(m_task.title());
        auto trigger = std::make_shared<ICAlarmTrigger>();
        // An absolute date takes precedence, and a relative trigger on the same alarm is then
        // ignored.
        if (const auto absolute = alarm.absoluteTriggerDate()) {
            trigger->setDateTime(ICDate::dateWithUTCDate(*absolute));
        } else {
            // Seconds before the due date.
            const int before = int(alarm.relativeTrigger().value_or(0));
            trigger->setIsRelative(true);
            // The offset counts from the due end of the task, matching how
            // addDefaultAlarmsToTaskStore() computes it.
            trigger->setRelativeToStartTime(false);
            // iCalendar uses negative durations for "before", so a stored 57599 becomes minus 15 h
            // 59 min 59 s. A missing trigger counts as 0 and fires at the due moment.
            trigger->setDuration(ICDuration::durationWithDurationValue(ICDurationValue::durationFromInt(-before)));
        }
        display->setTrigger(trigger);
        if (const QVariant v = alarm.value(u"action"); present(v))
            display->xProperties().append(numberProperty(QStringLiteral("X-KM-ALARM-ACTION"), v));
        if (const QVariant v = alarm.value(u"sound"); present(v))
            display->xProperties().append(textProperty(QStringLiteral("X-KM-ALARM-SOUND"), v.toString()));
        if (const QVariant v = alarm.value(u"email"); present(v))
            display->xProperties().append(textProperty(QStringLiteral("X-KM-ALARM-EMAIL"), v.toString()));
        if (const QVariant v = alarm.value(u"sequence"); present(v))
            display->xProperties().append(numberProperty(QStringLiteral("X-KM-ALARM-SEQUENCE"), v));
        return display;
    }

    // The rule's UNTIL takes the form RFC 5545 asks for the DTSTART written (or the due date).
    void writeRule(ICToDo &todo)
    {
        if (!m_rule)
            return;
        // The anchor is the date as written, which for a task repeating by due date is the due
        // date and not m_start. It also decides whether the rule is treated as date-only.
        const ICDatePtr anchor = todo.dateTimeStart ? todo.dateTimeStart : todo.dateDue();
        // Used when neither DTSTART nor DUE was written, as for a task that repeats by due date
        // but has only a start.
        const Date start = m_start ? *m_start : m_due ? *m_due : Date(0);
        todo.recurrenceRules.append(
            m_rule->iCRecurrenceRuleWithStartDateIsDateOnly(anchor ? anchor->date() : start, anchor && anchor->isDateOnly()));
        // Written just when the rule names a zone itself; the default zone that chooseZone() falls
        // back to is not recorded as the rule's.
        if (const auto zone = m_rule->creationTimeZone())
            todo.xProperties.append(textProperty(QStringLiteral("X-KM-TASK-35-RRULE_CREATION_TZ"), zone->name()));
    }

    void writeXProperties(ICToDo &todo, const QString &parentUid)
    {
        ICXPropertyList &x = todo.xProperties;
        // Skips unset attributes but writes a stored 0, so a reader can tell the two apart.
        const auto number = [&](const char *name, QStringView key) {
            if (const QVariant v = m_task.value(key); present(v))
                x.append(numberProperty(QString::fromLatin1(name), v));
        };
        number("X-KM-TASK-70-TYPE", u"typeInteger");
        // The type describes how the rule is applied, so it is left out when writeRule() added no
        // rule.
        if (!todo.recurrenceRules.isEmpty())
            x.append(numberProperty(QStringLiteral("X-KM-TASK-65-RECURRENCE-TYPE"), m_task.recurrenceType()));
        number("X-KM-TASK-05-ACTION", u"actionInteger");
        number("X-KM-TASK-10-FLAGGED", u"flaggedInteger");
        number("X-KM-TASK-15-SENSITIVITY", u"sensitivity");
        if (const auto fc = KMCalFCPriority::fromValue(m_task.value(u"FCPriority")))
            x.append(textProperty(QStringLiteral("X-KM-TASK-20-FCPRIORITY"), fc->priorityString()));
        if (const ManagedObject *context = m_task.toOne(u"context"))
            x.append(textProperty(QStringLiteral("X-KM-TASK-25-CONTEXT"), context->value(u"title").toString()));
        // A task in the inbox is written without a project property, just like a task with no
        // project.
        if (const KMProject *project = m_task.project(); project && !project->isInbox())
            x.append(textProperty(QStringLiteral("X-KM-TASK-30-PROJECT"), project->title()));
        // Holds the task's real start even where DTSTART carries the due date. It is written in
        // GMT with its own date-only flag, unaffected by the mixed-type conversion in
        // writeDates().
        if (m_start)
            x.append(ICXProperty::xPropertyWithNameDateValue(QStringLiteral("X-KM-TASK-40-START_DATE"), *m_start,
                                                             ic::gmtZone(), !m_task.startDateIncludesTime()));
        writeTags(x);
        if (const QString icon = m_task.value(u"icon").toString(); !icon.isEmpty())
            x.append(textProperty(QStringLiteral("X-KM-TASK-50-ICON"), icon));
        // The test is for a null string, not an empty one: taskEmailData() passes a null QString
        // for the top task, while subtasks receive their parent's UID. The sequence is written for
        // subtasks alone.
        if (!parentUid.isNull()) {
            x.append(textProperty(QStringLiteral("X-KM-TASK-55-PARENT_TASK"), parentUid));
            number("X-KM-TASK-75-SEQUENCE", u"sequence");
        }
        for (const auto &location : m_task.toMany(u"locations"))
            x.append(locationProperty(*location));
    }

    void writeTags(ICXPropertyList &x) const
    {
        QStringList titles;
        for (const auto &tag : m_task.tags())
            if (auto *t = dynamic_cast<const KMTag *>(tag.get()))
                titles.append(t->localizedTitle());
        // The titles share one property, separated by commas; a task without tags gets no
        // property.
        if (!titles.isEmpty())
            x.append(textProperty(QStringLiteral("X-KM-TASK-45-TAGS"), titles.join(u',')));
    }

    static ICXPropertyPtr locationProperty(const ManagedObject &location)
    {
        auto p = ICXProperty::xPropertyWithNameLatLong(QStringLiteral("X-KM-TASK-60-LOCATION"),
                                                       float(location.value(u"latitude").toDouble()),
                                                       float(location.value(u"longitude").toDouble()));
        addParameter(*p, QStringLiteral("X-TITLE"), location.value(u"title").toString());
        if (const QVariant radius = location.value(u"locationNotificationRadius"); present(radius))
            addParameter(*p, QStringLiteral("X-RADIUS"), QString::number(radius.toFloat()));
        QString description = location.value(u"locationDescription").toString();
        // Line breaks become the two characters backslash and n, because a parameter value has to
        // stay on one content line.
        addParameter(*p, QStringLiteral("X-DESC"), description.replace(u'\n', QStringLiteral("\\n")));
        return p;
    }

    const KMCalTask &m_task;
    ICCalendar &m_calendar;
    QSet<ObjectID> &m_written;
    // Null for a task that does not repeat. Like the dates and zone below, it is filled by
    // write().
    const KMCalRecurrenceRule *m_rule = nullptr;
    std::optional<Date> m_start, m_due;
    QTimeZone m_zone;
};

// The task of the identifier in the default store: its iCalendar data and its title.
std::optional<std::pair<QByteArray, QString>> droppedTaskData(const AlmanderID &identifier)
{
    if (identifier.isNull())
        return std::nullopt;
    const auto model = KMCalCalendarStore::managedObjectModel();
    // The entity kind is checked first, so an identifier of another kind of object is turned away
    // without a fetch.
    const auto *entity = model ? model->entity(identifier.objectType()) : nullptr;
    if (!entity || !entity->isKindOf(u"KMCalTask"))
        return std::nullopt;
    std::optional<std::pair<QByteArray, QString>> result;
    // The block stores its result in a local variable captured by reference, so it has to finish
    // before this function returns. Bytes and title are taken inside it, and no managed object is
    // handed out.
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        KMCalCalendarStore::defaultCalendarStore(), identifier, [&result](ManagedObject *object, KMCalCalendarStore *) {
            auto *task = dynamic_cast<KMCalTask *>(object);
            if (task && !task->isDeleted())
                result = std::pair{task->taskEmailData(), task->title()};
        });
    return result;
}

// Callers may pass a null error pointer when they do not want the reason.
void setNoTaskError(km::Error *error)
{
    if (error)
        *error = km::Error::make(QStringLiteral("KMCalTask"), 1, QStringLiteral("The identifier names no task"));
}

} // namespace

void KMCalTask::addTaskToICCalendarParentTaskUid(ICCalendar &calendar, const QString &parentTaskUid) const
{
    // The set starts empty for each call, so it prevents duplicates within one export but not
    // between two exports into the same calendar.
    QSet<ObjectID> written;
    VTodoWriter(*this, calendar, written).write(parentTaskUid);
}

QByteArray KMCalTask::taskEmailData() const
{
    ICCalendar calendar;
    // A REQUEST needs an ORGANIZER, which a task has not.
    calendar.method = ICAL_METHOD_PUBLISH;
    // The null parent UID marks this as the top task, so it gets no parent or sequence property.
    addTaskToICCalendarParentTaskUid(calendar, QString());
    return calendar.iCalStringAsChar();
}

// Returns an empty string when the identifier does not lead to a live task; nothing is written in
// that case.
QString KMCalTask::PromiseFileURLForAlmanderID(const AlmanderID &identifier, const QString &dropFolder, km::Error *error)
{
    const auto data = droppedTaskData(identifier);
    if (!data) {
        setNoTaskError(error);
        return {};
    }
    return km::model::writeDroppedICSFile(dropFolder, data->second, KMLocalizedString(QStringLiteral("Task")), data->first, error);
}

// Takes the exact target path from the caller, whereas PromiseFileURLForAlmanderID() is given a
// folder and passes on the task's title as well. The calendar data is produced the same way for
// both.
bool KMCalTask::WritePromisedFileForAlmanderIDToPath(const AlmanderID &identifier, const QString &path, km::Error *error)
{
    const auto data = droppedTaskData(identifier);
    if (!data) {
        setNoTaskError(error);
        return false;
    }
    return km::model::writeICSFileAtPath(path, data->first, error);
}
