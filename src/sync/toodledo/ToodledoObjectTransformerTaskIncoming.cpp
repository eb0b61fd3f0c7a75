// A task of a "tasks/get.php" reply to a new or updated local task, and the orphan map.
#include "sync/toodledo/ToodledoObjectTransformer.h"

#include "foundation/TornelNSStringAdditions.h"
#include "icalendar/ICPropertyLines.h"
#include "icalendar/ICRecurrenceRule.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/usernotify/NotificationSounds.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/toodledo/ToodledoHTMLConversion.h"
#include "sync/toodledo/ToodledoTransformerHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

using km::ostore::ManagedObject;
using km::ostore::ObjectList;

namespace km::toodledo {

namespace {

// Makes a view of the key without copying it, so the text must outlive the result, as string
// literals do.
QLatin1String latin1(const char *text)
{
    return QLatin1String(text);
}

// A number of the entry, or none (absent, not finite, not a number).
QVariant numberOrNull(const QJsonValue &value)
{
    // Null and 0 must stay apart, since 0 is a real latitude or longitude; an absent value is
    // therefore stored as null.
    const auto n = ToodledoObjectTransformer::jsonToNumber(value, std::nullopt);
    return n && std::isfinite(*n) ? QVariant(*n) : QVariant();
}

// Sounds only by a name of the alarm sound table; e-mail only as one address.
QString checkedSound(const QJsonValue &value)
{
    // Empty text passes without a warning, as it means the entry names no sound; a value that is
    // not text reads as empty too. An unknown name becomes empty and the alarm itself is kept.
    const QString sound = value.toString();
    if (sound.isEmpty() || km::unotify::NotificationSounds::names().contains(sound))
        return sound;
    KM_LOG_WARN(QStringLiteral("[ToodledoObjectTransformer transformIncomingTask:]  Alarm sound dropped: not a sound name"));
    return {};
}

QString checkedEmail(const QJsonValue &value)
{
    // Exactly one "@" is asked for: "a@b" passes, while "a@b,c@d" has two and is dropped. The
    // warning leaves the address out of the log.
    const QString email = value.toString();
    if (email.isEmpty() || email.count(QLatin1Char('@')) == 1)
        return email;
    KM_LOG_WARN(QStringLiteral("[ToodledoObjectTransformer transformIncomingTask:]  Alarm e-mail dropped: not an address"));
    return {};
}

} // namespace

void ToodledoObjectTransformer::addOrphanTask(const QString &childID, const QString &parentID) const
{
    if (!m_host || childID.isEmpty() || parentID.isEmpty())
        return;
    // The map goes from a parent's id to the ids of the children waiting for it, and the lookup
    // creates the list on first use. The check below keeps a child that is fetched twice from
    // being listed twice.
    QStringList &waiting = m_host->orphanTasks()[parentID];
    if (!waiting.contains(childID))
        waiting.append(childID);
}

// Works in a fixed order, because later steps read what earlier ones set. The completion date
// comes before the meta values, which test it; parent and repeat come before the meta values,
// which may replace the type and sequence; the final completion date, percent and record stamp
// come last. Returns null without a host, for a skipped task, or when no task could be created.
KMCalTask *ToodledoObjectTransformer::transformIncomingTask(const QJsonObject &object, KMCalCalendarStore *store) const
{
    if (!m_host)
        return nullptr;
    // 1.
    ManagedObject *account = m_host->syncAccountInStore(store);
    // Gathers what goes into the record's xProperties at the end, where it replaces the earlier
    // content. applyIncomingRepeat fills it.
    QVariantMap extra;
    const std::optional<QString> uid = serviceIDFromJson(object.value(latin1("id")));
    ManagedObject *record = uid ? m_host->syncInfoObjectForUID(*uid, QStringLiteral("KMCalTask"), store) : nullptr;
    // A record whose task is gone gives null here, and the task is then created again under the
    // same id.
    auto *task = record ? dynamic_cast<KMCalTask *>(record->toOne(u"sourceObject")) : nullptr;
    const QString title = object.value(latin1("title")).toString();
    // 2.
    if (localChangesAreCurrent(record, object)) {
        // Nothing has been changed up to this point, so the local values and the record's
        // needsSync stay as they are for a skipped task.
        KM_LOG_INFO(QStringLiteral("[ToodledoObjectTransformer transformIncomingTask:]  Local changes are more current, "
                                   "skipping Task '%1' (UID = %2)")
                        .arg(title, uid.value_or(QString())));
        return nullptr;
    }
    // 3.
    if (!task && !(task = insertIncomingTask(account, object, uid, record, store)))
        return nullptr;
    // 4.
    const std::optional<QJsonObject> meta = jsonToDictionary(object.value(latin1("meta")), std::nullopt);
    // 5.
    task->setTitle(title.isEmpty() ? KMLocalizedString(QStringLiteral("Untitled")) : title);
    // 6.
    task->setToOne(u"project", sourceObjectForUID(serviceIDFromJson(object.value(latin1("folder"))),
                                                  QStringLiteral("KMProject"), store));
    // Like the project above, the context becomes null when its id is missing or unknown locally,
    // so a link removed at the service is removed here too.
    task->setToOne(u"context", sourceObjectForUID(serviceIDFromJson(object.value(latin1("context"))),
                                                  QStringLiteral("KMContext"), store));
    // 7., 8.
    applyIncomingTaskDates(task, object);
    // 9.
    const std::optional<km::Date> completed = jsonWithNoonDate(object.value(latin1("completed")), std::nullopt);
    // A first value, which the meta object may refine for an open task. It is stored only at the
    // end.
    qint64 percent = completed ? 100 : 0;
    // Gives an open task its date early, so that applyIncomingMetaValues sees a completed task and
    // does not take the percent of an open one. A task already completed keeps its local date
    // until the end of the method.
    if (completed && task->completedTime() >= km::Date::kDistantFuture) {
        task->setCompletedTime(completed->seconds());
        task->setPrimitiveValue(u"percentComplete", qlonglong(100));
    }
    // 10.
    if (task->createdTime() >= km::Date::kDistantFuture)
        if (const auto added = jsonToDate(object.value(latin1("added")), std::nullopt))
            task->setCreatedTime(added->seconds());
    // 11. Parent, now or through the orphan map.
    applyIncomingParent(task, object, meta, uid, store);
    // 12. Repeat; the type is set before the rule.
    applyIncomingRepeat(task, object, meta, extra, store);
    // 13.
    applyIncomingTags(task, object, store);
    // 14.
    task->setAction(jsonToInteger(object.value(latin1("status")), 0).value_or(0));
    task->setPriority(jsonToPriorityNumber(object.value(latin1("priority")), 0));
    // A missing star counts as 0, so the local flag is cleared.
    task->setFlagged(jsonToInteger(object.value(latin1("star")), 0).value_or(0) != 0);
    // 15.
    QString notes = jsonToString(object.value(latin1("note")), std::nullopt).value_or(QString());
    // The same choice as for notes: only text holding markup becomes HTML. A missing note clears
    // the local one.
    if (hasHTML(notes))
        notes = ToodledoHTMLConversion::convertToodledoHTMLToHTML(notes);
    task->setNotes(notes);
    // 16., 17.
    const bool syncAlarms = m_host->syncAlarms();
    // 0 stands for no reminder, also when the field is absent.
    const double remind = jsonToNumber(object.value(latin1("remind")), 0).value_or(0);
    ObjectList alarms;
    // With a usable meta object, the task's locations, and its alarms if alarms are synced, are
    // replaced by those it holds. Without one, the locations stay and only the alarms are cleared.
    if (meta && !meta->isEmpty()) {
        applyIncomingMetaValues(task, *meta, percent);
        applyIncomingMetaLocations(task, *meta, store);
        if (syncAlarms)
            alarms = incomingMetaAlarms(task, *meta, store);
    } else if (syncAlarms) {
        KMCalCalendarStoreLookups::deleteObjects(store, task->toMany(u"alarms"));
        task->setToMany(u"alarms", {});
    }
    // The service's single reminder is a fallback for when the meta object gave no alarm. With two
    // meta alarms and a "remind" of 30, the task gets the two; with no meta, it gets one alarm
    // made from the 30.
    if (syncAlarms && alarms.isEmpty() && std::isfinite(remind) && remind > 0)
        if (KMCalAlarm *alarm = incomingRemindAlarm(task, remind, store))
            alarms.append(km::ostore::ObjectRef<>(alarm));
    // An empty list needs no call, since both branches above have already emptied the relation.
    // With alarm sync off, the local alarms are left alone.
    if (syncAlarms && !alarms.isEmpty())
        task->setToMany(u"alarms", alarms);
    // 18. Completion date and percent last.
    // Stored as they came: the percent setter would complete (and repeat) or reopen the task.
    task->setCompletedTime(completed ? completed->seconds() : km::Date::kDistantFuture);
    // The percent can come from the meta text, so it is held to 0 to 100: -5 is stored as 0.
    task->setPrimitiveValue(u"percentComplete", qlonglong(std::clamp<qint64>(percent, 0, 100)));
    if (record) {
        record->setValue(u"xProperties", extra);
        // The next fetch compares against this time: localChangesAreCurrent skips the task unless
        // its "modified" is later.
        record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
        record->setValue(u"needsSync", false);
    }
    return task;
}

// A new task in the account's task calendar, with its sync record; none (alert 6006) without the calendar.
KMCalTask *ToodledoObjectTransformer::insertIncomingTask(ManagedObject *account, const QJsonObject &object,
                                                         const std::optional<QString> &uid, ManagedObject *&record,
                                                         KMCalCalendarStore *store) const
{
    // Looked up only for a new task; an existing one keeps its calendar. Without an account the
    // result is the same alert as without a calendar.
    ManagedObject *calendar = account ? account->toOne(u"defaultTaskCalendar") : nullptr;
    if (!calendar) {
        KM_LOG_ERROR(QStringLiteral("[ToodledoObjectTransformer transformIncomingTask:]  Unable to find Toodledo Task "
                                    "Calendar.  Unable to create Task from object dict: %1")
                         .arg(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))));
        m_host->logSyncAlert(KMLocalizedString(QStringLiteral("Failed Fetching Tasks")),
                             KMLocalizedString(QStringLiteral("No Task Calendar Error")), kToodledoSyncErrorDomain,
                             ToodledoNoTaskCalendarError, true, store);
        return nullptr;
    }
    auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
    if (!task)
        return nullptr;
    task->setCalendar(calendar);
    // Written through the reference parameter, so that the caller stamps the new task's record at
    // the end and not the one it looked up before.
    record = m_host->setUIDForObject(uid.value_or(QString()), task, store);
    return task;
}

// Start and due are read independently, so a timed start may go with an all-day due date. For
// each, the field with a time wins over the field with a day.
void ToodledoObjectTransformer::applyIncomingTaskDates(KMCalTask *task, const QJsonObject &object)
{
    // The value is a wall-clock time: 09:00 in GMT becomes 09:00 local in whatever zone. A value
    // of 0 or less gives no date and leads to the day-only branch.
    if (const auto start = jsonToDate(object.value(latin1("starttime")), std::nullopt)) {
        task->setStartDateIncludesTime(true);
        task->setStartDate(start);
    } else {
        // Without a usable "startdate" either, this clears the start date.
        task->setStartDateIncludesTime(false);
        task->setStartDate(jsonWithNoonDate(object.value(latin1("startdate")), std::nullopt));
    }
    if (const auto due = jsonToDate(object.value(latin1("duetime")), std::nullopt)) {
        task->setDueDateIncludesTime(true);
        task->setDueDate(due);
    } else {
        task->setDueDateIncludesTime(false);
        task->setDueDate(jsonWithNoonDate(object.value(latin1("duedate")), std::nullopt));
    }
}

// A parent not fetched yet: the subtask waits in the orphan map.
void ToodledoObjectTransformer::applyIncomingParent(KMCalTask *task, const QJsonObject &object, const std::optional<QJsonObject> &meta,
                                                    const std::optional<QString> &uid, KMCalCalendarStore *store) const
{
    // The task's own field comes first; the meta object's "parent" is used only when that field
    // gives no id.
    std::optional<QString> parentID = serviceIDFromJson(object.value(latin1("parent")));
    if (!parentID && meta)
        parentID = serviceIDFromJson(meta->value(latin1("parent")));
    if (parentID) {
        auto *parent = dynamic_cast<KMCalTask *>(sourceObjectForUID(parentID, QStringLiteral("KMCalTask"), store));
        // Comparing with the task itself keeps it from becoming its own parent.
        if (parent && parent != task) {
            task->setParentTask(parent);
            // Holds only for a task without meta values: applyIncomingMetaValues runs later and
            // sets the type again from the meta object.
            task->setType(parent->type());
        } else {
            addOrphanTask(uid.value_or(QString()), *parentID);
        }
        const double order = jsonToNumber(object.value(latin1("order")), 0).value_or(0);
        // The clamp comes before the conversion, as a double beyond the range of qint64 has no
        // defined result. The bound of 9.0e15 also lies below 2^53, up to which a double holds
        // whole numbers exactly. A value that is not finite gives 0.
        task->setSequence(std::isfinite(order) ? qint64(std::clamp(order, -9.0e15, 9.0e15)) : 0);
    } else {
        // No parent id in either place means a top-level task; "order" is then not read.
        task->setParentTask(nullptr);
    }
}

// The type is set before the rule.
void ToodledoObjectTransformer::applyIncomingRepeat(KMCalTask *task, const QJsonObject &object, const std::optional<QJsonObject> &meta,
                                                    QVariantMap &extra, KMCalCalendarStore *store)
{
    // Three cases follow: no repeat clears the rule, a repeat that follows the parent sets type 3
    // without a rule, and the others try to parse a rule.
    const std::optional<Repeat> repeat = jsonToRecurrenceDict(object.value(latin1("repeat")), std::nullopt);
    bool ruleSet = false;
    if (!repeat) {
        task->setRecurrenceRuleFixRule(nullptr, true);
    } else if (repeat->parent) {
        task->setRecurrenceType(3);
        task->setRecurrenceRuleFixRule(nullptr, true);
    } else {
        // Here "rType" 2 in the meta object chooses type 2, which the service's repeat text has no
        // flag for in Repeat.
        const bool byStart = meta && jsonToInteger(meta->value(latin1("rType")), 0).value_or(0) == 2;
        // Repeating from completion wins: with fromComp set and an "rType" of 2, the type is 1.
        // With neither, it is 0.
        task->setRecurrenceType(repeat->fromComp ? 1 : byStart ? 2 : 0);
        // Holds the rule until it is handed to the task, and stays null if the text is refused or
        // gives no rule. The length limit allows 6 more characters for the leading "RRULE:", so
        // 1006 in all.
        km::ostore::ObjectRef<KMCalRecurrenceRule> rule;
        // A line break would let the text carry other properties; over-long text is no rule.
        const bool plain = repeat->rrule.size() <= kMaxRepeatLength + 6
                           && std::none_of(repeat->rrule.begin(), repeat->rrule.end(), [](QChar c) {
                                  return c == u'\n' || c == u'\r' || c.unicode() == 0x85 || c.unicode() == 0x2028
                                         || c.unicode() == 0x2029 || c == u'\v' || c == u'\f';
                              });
        if (plain)
            if (const auto properties = propertiesWithStrings({repeat->rrule}))
                for (const ICPropertyPtr &p : *properties)
                    if (auto rrule = std::dynamic_pointer_cast<ICRecurrenceRule>(p)) {
                        // The first recurrence rule among the parsed properties is taken and the
                        // search ends.
                        rule = KMCalRecurrenceRule::recurrenceRuleFromiCalCalendarStoreTimeZoneList(rrule, store, {},
                                                                                                   std::nullopt);
                        break;
                    }
        // Kept in the sync record rather than on the task, through the map the caller stores as
        // xProperties.
        if (repeat->fastForward)
            extra.insert(QStringLiteral("fastForward"), 1);
        // A null rule clears the old one, so a repeat text that cannot be read does not leave an
        // outdated rule behind.
        task->setRecurrenceRuleFixRule(rule.get(), true);
        ruleSet = rule.get() != nullptr;
    }
    // A rule that was read takes precedence over the meta flag. With an empty "repeat" and the
    // flag set, the task gets type 3 and no rule.
    if (!ruleSet && meta && meta->value(latin1("repeatWithParent")).toVariant().toBool())
        task->setRecurrenceType(3);
}

// Tags, trimmed, found ignoring case, in text order.
void ToodledoObjectTransformer::applyIncomingTags(KMCalTask *task, const QJsonObject &object, KMCalCalendarStore *store)
{
    // "Home, home,,Work" yields two tags: the second name finds the same tag as the first, and the
    // empty piece is skipped.
    ObjectList tags;
    if (const QString tagText = object.value(latin1("tag")).toString(); !tagText.isEmpty()) {
        for (const QString &piece : tagText.split(QLatin1Char(','))) {
            const QString name = stringByTrimming(piece);
            if (name.isEmpty())
                continue;
            KMTag *tag = KMTag::tagNamed(name, true, store);
            // Compares the tag objects and not the names, as differently written names can lead to
            // one tag.
            if (tag && std::none_of(tags.begin(), tags.end(), [tag](const auto &t) { return t.get() == tag; }))
                tags.append(km::ostore::ObjectRef<>(tag));
        }
    }
    // Set even when the list is empty, so a task that lost its tags at the service loses them
    // here.
    task->setToMany(u"tags", tags);
}

// The task values the "meta" object carries; the percent of an open task.
void ToodledoObjectTransformer::applyIncomingMetaValues(KMCalTask *task, const QJsonObject &meta, qint64 &percent)
{
    // This 100 lasts only if the task already has a completion date; for an open task the next
    // block replaces it.
    if (jsonToDate(meta.value(latin1("completed")), std::nullopt))
        percent = 100;
    // The caller has already dated a task the service reports as completed, so this block runs for
    // tasks open on both sides. A percent of 40 stays 40, while 100 becomes 0, since an open task
    // must not count as finished.
    if (task->completedTime() >= km::Date::kDistantFuture) {
        percent = jsonToInteger(meta.value(latin1("percent")), 0).value_or(0);
        if (percent == 100)
            percent = 0;
    }
    task->setType(jsonToInteger(meta.value(latin1("type")), 0).value_or(0));
    // Changed only when the meta object names it. Type, icon, colour and sensitivity are instead
    // reset to 0 or empty when their key is missing.
    if (const auto fc = jsonToString(meta.value(latin1("fcpriority")), std::nullopt))
        task->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority::fromString(*fc)));
    task->setValue(u"icon", jsonToIcon(meta.value(latin1("icon")), std::nullopt).value_or(QString()));
    const auto color = jsonToColor(meta.value(latin1("color")));
    task->setValue(u"itemColor", color ? QVariant::fromValue(*color) : QVariant());
    task->setSensitivity(jsonToInteger(meta.value(latin1("sensitivity")), 0).value_or(0));
    // A "seq" other than 0 replaces the sequence that applyIncomingParent took from "order"; 0 or
    // a missing one leaves it.
    if (const qint64 seq = jsonToInteger(meta.value(latin1("seq")), 0).value_or(0); seq != 0)
        task->setPrimitiveValue(u"sequence", seq);
}

void ToodledoObjectTransformer::applyIncomingMetaLocations(KMCalTask *task, const QJsonObject &meta, KMCalCalendarStore *store)
{
    // The old locations are deleted before the new ones are read, so a meta object without
    // "locations" leaves the task with none.
    KMCalCalendarStoreLookups::deleteObjects(store, task->toMany(u"locations"));
    task->setToMany(u"locations", {});
    ObjectList locations;
    const QJsonArray locationEntries = meta.value(latin1("locations")).toArray();
    // The limit counts entries read, not locations made: entries past the first 100 are ignored.
    for (qsizetype i = 0; i < locationEntries.size() && i < kMaxMetaEntries; ++i) {
        const QJsonObject entry = locationEntries.at(i).toObject();
        ManagedObject *location = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMLocation"));
        if (!location)
            continue;
        // The fallback title means there is always a value here, so value() cannot throw.
        location->setValue(u"title", jsonToString(entry.value(latin1("title")), KMLocalizedString(QStringLiteral("Untitled"))).value());
        location->setValue(u"locationDescription", jsonToString(entry.value(latin1("desc")), std::nullopt).value_or(QString()));
        location->setValue(u"latitude", numberOrNull(entry.value(latin1("lat"))));
        location->setValue(u"longitude", numberOrNull(entry.value(latin1("long"))));
        location->setValue(u"locationNotificationRadius", numberOrNull(entry.value(latin1("radius"))));
        location->setValue(u"proximity", jsonToInteger(entry.value(latin1("proximity")), 0).value_or(0));
        locations.append(km::ostore::ObjectRef<>(location));
    }
    if (!locations.isEmpty())
        task->setToMany(u"locations", locations);
}

// The task's alarms become those of the "meta" object (entries without a finite trigger dropped).
km::ostore::ObjectList ToodledoObjectTransformer::incomingMetaAlarms(KMCalTask *task, const QJsonObject &meta, KMCalCalendarStore *store)
{
    // The alarms are made and returned, and the caller puts them into the task's relation. An
    // empty result lets it fall back on "remind".
    ObjectList alarms;
    KMCalCalendarStoreLookups::deleteObjects(store, task->toMany(u"alarms"));
    task->setToMany(u"alarms", {});
    // A missing key or a value that is not an array reads as an empty array, and the loop does not
    // run.
    const QJsonArray alarmEntries = meta.value(latin1("alarms")).toArray();
    for (qsizetype i = 0; i < alarmEntries.size() && i < kMaxMetaEntries; ++i) {
        const QJsonObject entry = alarmEntries.at(i).toObject();
        const auto date = jsonToDate(entry.value(latin1("date")), std::nullopt);
        const auto offset = jsonToNumber(entry.value(latin1("offset")), std::nullopt);
        // Tested before the insert, so that a dropped entry leaves no stray alarm object in the
        // store.
        if (!date && !(offset && std::isfinite(*offset)))
            continue; // no finite trigger
        auto *alarm = dynamic_cast<KMCalAlarm *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalAlarm")));
        if (!alarm)
            continue;
        alarm->setToOne(u"task", task);
        // An absolute date wins when the entry has both. An offset is cut to whole seconds, so
        // -900.7 becomes -900, and the clamp keeps the conversion to qint64 within range.
        if (date)
            alarm->setAbsoluteTriggerDate(date);
        else
            alarm->setRelativeTrigger(double(qint64(std::clamp(*offset, -1.0e12, 1.0e12))));
        // Bounded so that adding 2 cannot overflow. An entry with "seq" 0 is stored with sequence
        // 2, apart from the reminder alarm, which has 0.
        const qint64 seq = std::clamp<qint64>(jsonToInteger(entry.value(latin1("seq")), 0).value_or(0), -1000000, 1000000);
        alarm->setValue(u"sequence", seq + 2);
        alarm->setValue(u"action", jsonToInteger(entry.value(latin1("action")), 0).value_or(0));
        // A refused sound or address is stored as empty text; the alarm still fires by its trigger
        // and action.
        alarm->setValue(u"sound", checkedSound(entry.value(latin1("sound"))));
        alarm->setValue(u"email", checkedEmail(entry.value(latin1("email"))));
        alarms.append(km::ostore::ObjectRef<>(alarm));
    }
    return alarms;
}

// The alarm of the "remind" minutes before the due date.
KMCalAlarm *ToodledoObjectTransformer::incomingRemindAlarm(KMCalTask *task, double remind, KMCalCalendarStore *store)
{
    if (auto *alarm = dynamic_cast<KMCalAlarm *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalAlarm")))) {
        alarm->setToOne(u"task", task);
        // Relies on the caller having checked that the number is finite and above 0. The upper
        // bound of 1.0e9 minutes keeps the conversion to qint64 within range, and a fraction of a
        // minute is dropped.
        alarm->setRelativeTrigger(double(qint64(std::min(remind, 1.0e9))) * 60);
        alarm->setValue(u"sequence", 0);
        alarm->setValue(u"action", 0);
        return alarm;
    }
    // The caller then adds nothing and the task stays without alarms.
    return nullptr;
}

} // namespace km::toodledo
