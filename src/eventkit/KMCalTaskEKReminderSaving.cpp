// Writing a reminder-backed task back to its reminder (KMCalTask(EKReminderAdditions), saving half).
#include "eventkit/KMCalTaskEKReminderAdditions.h"

#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKReminderSafeEventKitIdentifier.h"
#include "eventkit/EventKitController.h"
#include "eventkit/KMCalTaskBusinessLogicEK.h"
#include "eventkit/KMProjectEK.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/syscalendar/EKEventStore.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"

#include <algorithm>
#include <cmath>

using km::Date;
using km::syscal::DateComponents;
using km::syscal::EKCalendarPtr;
using km::syscal::EKReminder;
using km::syscal::EKReminderPtr;

namespace {

constexpr int kExchangeSourceType = 1;
constexpr const char *kSaveOperation = "-[KMCalTask(EKReminderAdditions) saveChangesToEKStore:commit:]";

#define KM_LOG_EK_TRACE(msg) KM_LOG_TOPIC(::km::log::EK, ::km::log::VerboseMask, msg)

QString dateText(std::optional<Date> date)
{
    return date ? date->toQDateTime().toString(Qt::ISODate) : QStringLiteral("(null)");
}

// Unset fields print as a dash and a set zero as padded digits, so 2024-03-05 00:00 can be told
// from the same day with no hour. Minutes show only along with an hour, and a zone only when the
// components carry a valid one.
QString componentsText(const std::optional<DateComponents> &c)
{
    if (!c)
        return QStringLiteral("(null)");
    const auto field = [](const std::optional<int> &v, int width) {
        return v ? QStringLiteral("%1").arg(*v, width, 10, QLatin1Char('0')) : QStringLiteral("-");
    };
    QString text = QStringLiteral("%1-%2-%3").arg(field(c->year, 4), field(c->month, 2), field(c->day, 2));
    if (c->hour)
        text += QStringLiteral(" %1:%2").arg(field(c->hour, 2), field(c->minute, 2));
    if (c->timeZone.isValid())
        text += QLatin1Char(' ') + QString::fromUtf8(c->timeZone.id());
    return text;
}

QString storedComponentsText(const QVariant &stored)
{
    if (stored.metaType() != QMetaType::fromType<km::DateComponents>())
        return QStringLiteral("(null)");
    return componentsText(KMCalTaskBusinessLogicEK::ekDateComponents(stored.value<km::DateComponents>()));
}

QString describe(const EKReminder &r)
{
    return QStringLiteral("<EKReminder %1 \"%2\" list %3 due %4>")
        .arg(r.calendarItemIdentifier(), r.title(),
             r.calendar() ? r.calendar()->title() : QStringLiteral("(null)"),
             componentsText(r.dueDateComponents()));
}

QString zoneText(const EKReminder &r)
{
    return r.timeZone().isValid() ? QString::fromUtf8(r.timeZone().id()) : QStringLiteral("(floating)");
}

int sourceTypeOf(const EKCalendarPtr &list)
{
    return list && list->source() ? list->source()->sourceType() : -1;
}

bool sameList(const EKCalendarPtr &a, const EKCalendarPtr &b)
{
    // Lists are compared by identifier because two objects may stand for one list. Two missing
    // lists are the same; a missing and a present one are not.
    if (!a || !b)
        return a == b;
    return a->calendarIdentifier() == b->calendarIdentifier();
}

// The identifier as the reminder stands now: a save may have given it another file.
QString currentSafeIdentifier(EKReminder &reminder)
{
    // A new reminder has no identifier yet; the callers take the empty string to mean that the
    // task's stored one stays.
    if (reminder.isNew())
        return QString();
    // The cached identifier is dropped first, so that the next call works it out anew instead of
    // returning the one from before the save.
    reminder.setAssociatedValue(km::eventkit::kEKCacheIdentifierKey, QVariant());
    return km::eventkit::safeExternalCalendarIdentifier(reminder);
}

} // namespace

// The steps depend on one another. The list is settled first, since the date rule and the alarms
// take its kind into account. The recurrence rule comes before the dates, whose rule asks whether
// the reminder repeats. The save comes before the extra data, which is filed under an identifier
// the save may change. An error from the move to another list doesn't stop the remaining steps as
// long as the reminder has a list, and the first error is the one returned.
km::Error KMCalTaskEKReminderAdditions::saveChangesToEKStoreCommit(km::syscal::EKEventStore *store,
                                                                   bool commit)
{
    EventKitController *controller = EventKitController::registeredController();
    if (controller && !controller->ekReminderAuthorizationCheckComplete()) {
        KM_LOG_WARN(QStringLiteral(
                        "attempt to save KMCalTaskEK prior to EKController checking authorization (%1): %2")
                        .arg(m_task.title(), AlmanderID::AlmanderIDFromObject(&m_task).stringValue()));
        // The empty error returned here means postponed, not written.
        controller->registerToSaveWhenAuthorized(&m_task);
        return {};
    }
    if (!store)
        return km::Error::make(QStringLiteral("KMCalTask"), 1, QStringLiteral("no reminder store"));

    KM_LOG_EK_TRACE(
        QStringLiteral("SAVE: EKReminder is now being saved from a KMCalTaskEK:\nTitle: %1\nStartComponents: "
                       "%2\nStart Date: %3\nEndDate Components: %4\nEnd Date: %5\nCompleted Date:%6\n"
                       "Priority: %7\nAlarms: %8\nProject: %9")
            .arg(m_task.title(), storedComponentsText(m_task.value(u"startDateComponents")),
                 dateText(m_task.startDate()), storedComponentsText(m_task.value(u"endDateComponennts")),
                 dateText(m_task.dueDate()),
                 dateText(KMCalCalendarItem::dateFrom(m_task.value(u"completedDate"))))
            .arg(m_task.priority())
            .arg(m_task.countOf(u"alarms"))
            .arg(m_task.project() ? m_task.project()->title() : QStringLiteral("(null)")));

    EKReminderPtr reminder = m_task.ekReminder();
    if (reminder) {
        // Refreshing picks up changes made to the stored reminder elsewhere, and has to come
        // before the edits below.
        reminder->refresh();
        KM_LOG_EK_TRACE(QStringLiteral("SAVE: EKReminder before edit: %1\nTZ: %2")
                            .arg(describe(*reminder), zoneText(*reminder)));
    } else {
        reminder = EKReminder::reminderWithEventStore(store);
        KM_LOG_EK_TRACE(QStringLiteral("SAVE: NEW REMINDER"));
    }

    km::Error failure;
    moveToList(reminder, store, commit, &failure);
    // Reached, for instance, when the project's list has no calendar or the store has no default
    // list. The reminder's title, dates and alarms haven't been edited yet at this point.
    if (!reminder->calendar()) {
        const QString message =
            QStringLiteral("KMCalTask %1:  Reminder had a nil calendar (this database may have been "
                           "moved to a different device).  Not saving.")
                .arg(QLatin1String(kSaveOperation));
        KM_LOG_ERROR(message);
        return failure ? failure : km::Error::make(QStringLiteral("KMCalTask"), 2, message);
    }

    if (m_task.title().isEmpty())
        m_task.setPrimitiveValue(u"title", KMLocalizedString(QStringLiteral("New Task")));
    if (reminder->title() != m_task.title())
        reminder->setTitle(m_task.title());

    // The keys are copied before the writing goes on, so the date components that writeDates sets
    // in the task aren't counted among the changes.
    const QStringList changed = m_task.changedKeys();
    // An empty external identifier marks a first save, in which rule and alarms are written even
    // if no key changed. moveToList can't have filled it for a new reminder, because it returns
    // before saving one.
    const bool firstSave = m_task.value(u"externalIdentifier").toString().isEmpty();
    if (firstSave || changed.contains(QStringLiteral("recurrenceRule"))) {
        const KMCalRecurrenceRule *rule = m_task.recurrenceRule();
        const std::optional<km::syscal::EKRecurrenceRule> ekRule = rule ? rule->ekRule() : std::nullopt;
        // The task has at most one rule, so the list gets one entry or none, and an empty list
        // removes the reminder's old rules. If the rule is unchanged on a later save, the
        // reminder's own list isn't touched.
        reminder->setRecurrenceRules(ekRule ? QList<km::syscal::EKRecurrenceRule>{*ekRule}
                                            : QList<km::syscal::EKRecurrenceRule>());
        if (ekRule)
            KM_LOG_EK_TRACE(QStringLiteral("SAVE: Recurrence Reminder Rule: frequency %1 interval %2")
                                .arg(ekRule->frequency())
                                .arg(ekRule->interval()));
    }

    writeDates(*reminder);

    if (m_task.isCompleted()) {
        if (!reminder->completed())
            reminder->setCompleted(true);
        // Written after the flag, so that the task's completion date is the one that stays.
        reminder->setCompletionDate(KMCalCalendarItem::dateFrom(m_task.value(u"completedDate")));
    } else if (reminder->completed()) {
        reminder->setCompleted(false);
    }

    if (km::log::topicMask() != 0 && sourceTypeOf(reminder->calendar()) == kExchangeSourceType)
        KM_LOG_INFO(
            QStringLiteral("\nExchange Special Logging:\nLocal Timezone: %1\nOriginal KM Dates:\n\tDue Date: "
                           "%2\nDate Component:\n\tDue Date: %3")
                .arg(QString::fromUtf8(QTimeZone::systemTimeZoneId()), dateText(m_task.dueDate()),
                     componentsText(reminder->dueDateComponents())));

    // The level is written back only when the task's differs from the one the file's value reads
    // as: a file's 2-4 or 6-8 stays as it is.
    if (const int current = reminder->priority();
        KMCalTaskBusinessLogicEK::KMCalPriorityForEKPriority(current) != m_task.priority())
        reminder->setPriority(KMCalTaskBusinessLogicEK::EKPriorityForKMCalPriority(m_task.priority(), current));

    // Dates are among the keys because the reminder's time alarms are absolute: when the due time
    // moves from 09:00 to 10:00, an alarm at the due time has to be written again as 10:00, though
    // the alarm itself didn't change.
    static const QStringList alarmKeys{QStringLiteral("endDate"), QStringLiteral("startDate"),
                                       QStringLiteral("alarms"), QStringLiteral("locations")};
    if (firstSave || std::any_of(alarmKeys.begin(), alarmKeys.end(),
                                 [&](const QString &k) { return changed.contains(k); }))
        reminder->setAlarms(ekAlarmsWithEKCalendar(reminder->calendar()));

    reminder->setNotes(m_task.notes());

    if (const km::Error error = saveReminder(reminder, store, commit); error && !failure)
        failure = error;

    writeExtraData(*reminder, changed, m_task.isInserted());

    KM_LOG_EK_TRACE(QStringLiteral("SAVE: Final Saving an EKReminder: %1\nTZ: %2")
                        .arg(describe(*reminder), zoneText(*reminder)));
    m_task.setEkReminder(nullptr);
    return failure;
}

void KMCalTaskEKReminderAdditions::moveToList(const EKReminderPtr &reminder, km::syscal::EKEventStore *store,
                                              bool commit, km::Error *error)
{
    KMProject *project = m_task.project();
    auto *list = dynamic_cast<KMProjectEK *>(project);
    if (list && list->entity()->name() == KMProjectEK::kEntityName) {
        const EKCalendarPtr target = list->ekCalendar();
        if (sameList(reminder->calendar(), target))
            return;
        reminder->setCalendar(target);
        // A new reminder needs no save of its own here, since the caller saves it with all its
        // fields. Without a target the caller finds no calendar and stops.
        if (reminder->isNew() || !target)
            return;
        *error = saveReminder(reminder, store, commit);
        // The move was a save by itself and may have changed what is stored, so the reminder is
        // read again before the caller edits it, and the task takes over its new identifier at
        // once.
        reminder->refresh();
        if (const QString identifier = currentSafeIdentifier(*reminder); !identifier.isEmpty())
            m_task.setValue(u"externalIdentifier", identifier);
        return;
    }

    // Reached when the project is missing or isn't a reminder list. A task whose context has no
    // store falls back to the default store, but only on the main queue; elsewhere its project
    // stays as it is.
    KMCalCalendarStore *taskStore = KMCalCalendarStore::storeReferenceForContext(m_task.context());
    if (!taskStore && km::MainQueue::isCurrent())
        taskStore = KMCalCalendarStore::defaultCalendarStore();
    // Without a default list mirror (reminders off) the task keeps the project it has.
    EventKitController *controller = EventKitController::registeredController();
    if (KMProjectEK *standard =
            controller && taskStore ? controller->defaultEKProjectUsingStore(taskStore) : nullptr)
        m_task.setToOne(u"project", standard);
    KM_LOG_EK_TRACE(QStringLiteral("SAVE: KMCalTask will get assigned to defaultCalendarForNewReminders"));
    // The calendar comes straight from the reminder store, so it's set even when no default
    // project was found. If it is null, the caller reports the missing list as an error.
    reminder->setCalendar(store->defaultCalendarForNewReminders());
}

void KMCalTaskEKReminderAdditions::writeDates(EKReminder &reminder)
{
    // The start is written by the same rule as the due date: a reminder without start components
    // would clear the task's start date on the next reading.
    const bool repeats = reminder.hasRecurrenceRules();
    const int sourceType = sourceTypeOf(reminder.calendar());
    // Components that name the task's date as they stand keep their form (UTC, their zone,
    // floating); a changed date is written anew in the local zone.
    const auto written = [&](const std::optional<DateComponents> &had, std::optional<km::Date> date, bool includesTime) {
        if (had && date && KMCalTaskBusinessLogicEK::componentsNameDate(*had, *date, includesTime))
            return had;
        return KMCalTaskBusinessLogicEK::dueComponentsForDue(date, includesTime, repeats, sourceType);
    };
    const std::optional<DateComponents> due = written(reminder.dueDateComponents(), m_task.dueDate(), m_task.dueDateIncludesTime());
    const std::optional<DateComponents> start =
        written(reminder.startDateComponents(), m_task.startDate(), m_task.startDateIncludesTime());
    reminder.setStartDateComponents(start);
    // The task keeps the same components it gives the reminder; otherwise the change test would
    // find them different and read the task again.
    m_task.ManagedObject::setValue(u"startDateComponents",
                                   KMCalTaskBusinessLogicEK::dateComponentsValue(start));
    m_task.ManagedObject::setValue(u"endDateComponennts", KMCalTaskBusinessLogicEK::dateComponentsValue(due));
    reminder.setDueDateComponents(due);
}

km::Error KMCalTaskEKReminderAdditions::saveReminder(const EKReminderPtr &reminder,
                                                     km::syscal::EKEventStore *store, bool commit)
{
    km::Error error;
    const bool saved = store->saveReminderCommit(reminder, commit, &error);
    // The stamp is the time of the save cut to whole seconds (1000.7 becomes 1000). It goes into
    // createdDate because the change test compares that field with the reminder's modification
    // date.
    if (saved || !error)
        m_task.ManagedObject::setValue(u"createdDate",
                                       KMCalCalendarItem::dateValue(Date(std::floor(Date::now().seconds()))));
    else
        KM_LOG_ERROR(QStringLiteral("(KMCalTask): %1 save failed: %2").arg(m_task.title(), error.toString()));
    m_task.setEkReminder(reminder);
    QString identifier = currentSafeIdentifier(*reminder);
    // A reminder without an identifier right after saving gets one more try after a refresh. If
    // that fails too, the task keeps the identifier it had.
    if (identifier.isEmpty() && reminder->refresh())
        identifier = currentSafeIdentifier(*reminder);
    if (!identifier.isEmpty())
        m_task.setValue(u"externalIdentifier", identifier);
    // A refusal without details still has to reach the caller, so it gets an error of its own.
    if (!saved && !error)
        error = km::Error::make(QStringLiteral("KMCalTask"), 3,
                                QStringLiteral("The reminder could not be saved"));
    return error;
}

void KMCalTaskEKReminderAdditions::writeExtraData(const EKReminder &reminder, const QStringList &changed,
                                                  bool inserted)
{
    KMCalTaskBusinessLogicEK logic(m_task.businessLogic());
    const QString icon = m_task.icon();
    // A changed icon is written in any case, and an empty one removes the key. An unchanged icon
    // is written again for a task that isn't newly inserted, but an unchanged empty one leaves the
    // entry alone.
    if (changed.contains(QStringLiteral("icon")) || (!inserted && !icon.isEmpty()))
        logic.setExtraDictionaryValueForKey(icon, KMCalTaskBusinessLogicEK::kIconString);

    const QVariant stored =
        logic.extraDictionaryValueForKeyFromEkReminder(KMCalTaskBusinessLogicEK::kItemColor, reminder);
    const std::optional<km::Color> storedColor = stored.metaType() == QMetaType::fromType<km::Color>()
                                                     ? std::optional(stored.value<km::Color>())
                                                     : std::nullopt;
    const std::optional<km::Color> own = m_task.itemColor();
    // Besides a changed colour, a difference from the stored entry also leads to a write: red in
    // the extra data and none in the task removes the key. For a task that isn't newly inserted,
    // its own colour is written even when equal.
    if (changed.contains(QStringLiteral("itemColor")) || storedColor != own || (!inserted && own))
        logic.setExtraDictionaryValueForKey(own ? QVariant::fromValue(*own) : QVariant(),
                                            KMCalTaskBusinessLogicEK::kItemColor);
}
