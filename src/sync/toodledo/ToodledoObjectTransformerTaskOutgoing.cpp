// A local task to the dictionary that "tasks/add.php" and "tasks/edit.php" take, with the meta
// object for what the service has no field for.
#include "sync/toodledo/ToodledoObjectTransformer.h"

#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "sync/toodledo/ToodledoHTMLConversion.h"
#include "sync/toodledo/ToodledoTransformerHost.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

using km::ostore::ManagedObject;

namespace km::toodledo {

namespace {

// QLatin1String keeps the pointer and copies nothing, so the text passed in must outlive its use;
// the calls here pass string literals.
QLatin1String L(const char *text)
{
    return QLatin1String(text);
}

// The exact type test keeps a missing or differently typed value apart from a real date. Calling
// value() straight away would turn such a value into a default km::Date.
std::optional<km::Date> dateOf(const QVariant &value)
{
    if (value.typeId() != qMetaTypeId<km::Date>())
        return std::nullopt;
    return value.value<km::Date>();
}

// Builds one element of the meta "alarms" array. An entry carries either "date" or "offset", with
// the absolute date winning when the alarm has one. An alarm with neither trigger is written with
// offset 0.
QJsonObject alarmEntry(const KMCalAlarm *alarm)
{
    QJsonObject entry;
    // The dereference holds because dateToJson returns no value just for an empty optional, and
    // this branch has a date.
    if (const auto absolute = alarm->absoluteTriggerDate())
        entry.insert(L("date"), *ToodledoObjectTransformer::dateToJson(absolute));
    else
        entry.insert(L("offset"), alarm->relativeTrigger().value_or(0));
    entry.insert(L("action"), alarm->value(u"action").toLongLong());
    entry.insert(L("seq"), alarm->value(u"sequence").toLongLong());
    if (const QString sound = alarm->value(u"sound").toString(); !sound.isEmpty())
        entry.insert(L("sound"), sound);
    if (const QString email = alarm->value(u"email").toString(); !email.isEmpty())
        entry.insert(L("email"), email);
    return entry;
}

// Builds one element of the meta "locations" array in one of two shapes: title with beacon, or
// title with description, coordinates, radius and proximity.
QJsonObject locationEntry(const ManagedObject *location)
{
    QJsonObject entry;
    const QString title = location->value(u"title").toString();
    entry.insert(L("title"), title.isEmpty() ? KMLocalizedString(QStringLiteral("Untitled")) : title);
    // A beacon ends the entry early, so coordinates and description stored beside it are not sent.
    // Major 1 and minor 2 give a "beac" text made of the UUID followed by "/1/2".
    if (const ManagedObject *beacon = location->toOne(u"beacon")) {
        entry.insert(L("beac"), QStringLiteral("%1/%2/%3")
                                    .arg(beacon->value(u"proximityUUID").toString())
                                    .arg(beacon->value(u"beaconMajor").toLongLong())
                                    .arg(beacon->value(u"beaconMinor").toLongLong()));
        return entry;
    }
    if (const QString d = location->value(u"locationDescription").toString(); !d.isEmpty())
        entry.insert(L("desc"), d);
    // Absence is judged by the variant and not by the number, so a stored latitude of 0 is still
    // sent while an unset one leaves its key out.
    for (const auto &[key, field] : {std::pair{"lat", u"latitude"}, std::pair{"long", u"longitude"},
                                     std::pair{"radius", u"locationNotificationRadius"}, std::pair{"proximity", u"proximity"}})
        if (const QVariant v = location->value(field); v.isValid() && !v.isNull())
            entry.insert(L(key), v.toDouble());
    return entry;
}

} // namespace

// An empty result means that the record, task, account or host is missing, or that the subtask
// gate held the task back. The insertOutgoing helpers fill dict and meta side by side, so they
// must all have run before meta is turned into text near the end; a member added to meta after
// that would not be sent.
QJsonObject ToodledoObjectTransformer::transformOutgoingTask(ManagedObject *record, KMCalCalendarStore *store) const
{
    // 1.
    auto *task = record ? dynamic_cast<KMCalTask *>(record->toOne(u"sourceObject")) : nullptr;
    ManagedObject *account = record ? record->toOne(u"account") : nullptr;
    // The helpers called below use m_host without testing it, so this check has to stay ahead of
    // them.
    if (!task || !account || !m_host)
        return {};
    // This is the title as stored, possibly empty. The gate puts it in logs and alerts, while the
    // dictionary replaces an empty one with the localized "Untitled".
    const QString title = task->title();

    // 2. Subtask gate.
    KMCalTask *parent = task->parentTask();
    QString parentID;
    // The gate runs before anything is built because it can change the record's sync state and end
    // the transformation. On success it leaves the parent's id in parentID, which is used below
    // for "parent".
    if (parent && !outgoingParentIDIsKnown(record, parent, account, title, parentID, store))
        return {};

    QJsonObject dict;
    QJsonObject meta;
    // 3.
    if (const QString uid = record->value(u"uid").toString(); !uid.isEmpty())
        dict.insert(L("id"), uid);
    dict.insert(L("title"), title.isEmpty() ? KMLocalizedString(QStringLiteral("Untitled")) : title);
    // 4.
    dict.insert(L("folder"), idNumberForItem(task->toOne(u"project"), store));
    dict.insert(L("context"), idNumberForItem(task->toOne(u"context"), store));
    // 5.-7.
    insertOutgoingTaskDates(dict, meta, task);
    // 8. The parent rule by subscription level.
    const double parentValue = parent ? uidToJson(parentID) : 0;
    // At level 0 the parent goes into meta. At other levels it goes into the service's own field,
    // unless the parent is itself a subtask: in a chain A > B > C, B sends A in dict, but C sends
    // B in meta. A task without a parent sends 0 by the same choice.
    if (m_host->subscriptionLevel() != 0) {
        if (parent && parent->parentTask())
            meta.insert(L("parent"), parentValue);
        else
            dict.insert(L("parent"), parentValue);
    } else {
        meta.insert(L("parent"), parentValue);
    }
    // 9. Alarms and the one "remind".
    insertOutgoingAlarms(dict, meta, task);
    // 10. Repeat.
    insertOutgoingRepeat(dict, meta, task, record, store);
    // 11. Tags.
    QStringList tagTitles;
    // Untitled tags are dropped here so that the joined text gets no empty element between commas.
    for (const auto &tag : task->tags())
        if (const QString t = tag->value(u"title").toString(); !t.isEmpty())
            tagTitles.append(t);
    dict.insert(L("tag"), boundedTagText(tagTitles));
    // 12.
    dict.insert(L("status"), task->action());
    // The text for the finer priority travels in meta, beside the coarser "priority" number that
    // priorityToJson derives from a separate field.
    if (const auto fc = KMCalFCPriority::fromValue(task->value(u"FCPriority"))) {
        if (const QString text = fc->descriptionWithPriority(); !text.isEmpty())
            meta.insert(L("fcpriority"), text);
    }
    // A local priority outside the table is sent as 0, the same number as local priority 15.
    dict.insert(L("priority"), priorityToJson(task->priority()).value_or(0));
    dict.insert(L("star"), task->flagged() ? 1 : 0);
    // 13.
    QString notes;
    // An empty note is still sent as an empty string. Only notes flagged as HTML go through the
    // converter; plain ones are sent as stored.
    if (const QString stored = task->notes(); !stored.isEmpty())
        notes = task->hasHTMLNotes() ? ToodledoHTMLConversion().convertHTMLToToodledoHTML(stored) : stored;
    dict.insert(L("note"), notes);
    // 14.
    QJsonArray locations;
    for (const auto &location : task->toMany(u"locations"))
        locations.append(locationEntry(location.get()));
    if (!locations.isEmpty())
        meta.insert(L("locations"), locations);
    if (const QString icon = task->icon(); !icon.isEmpty())
        meta.insert(L("icon"), iconToJson(icon));
    const auto color = task->itemColor();
    // A task without a colour writes an empty string, so the "color" key is present either way,
    // unlike "icon", "locations" and "seq", which are left out when they have nothing to say.
    meta.insert(L("color"), color ? color->hexStringFromColor() : QString(L("")));
    meta.insert(L("sensitivity"), task->sensitivity());
    meta.insert(L("type"), task->type());
    if (const qint64 sequence = task->sequence(); sequence != 0)
        meta.insert(L("seq"), sequence);
    // 15.
    const QString metaText = boundedMetaText(meta, kMaxMetaBytes - kMetaReferenceRoom);
    // The limit given to boundedMetaText was kMaxMetaBytes less kMetaReferenceRoom, so trimming
    // starts before the full limit is reached.
    if (!metaText.isEmpty())
        dict.insert(L("meta"), metaText);
    return dict;
}

// Joins titles with commas in the order given, skipping each one that would push the text past
// kMaxTagLength. Earlier titles therefore get the room first, and a title is sent whole or not at
// all.
QString ToodledoObjectTransformer::boundedTagText(const QStringList &titles)
{
    QString out;
    for (const QString &title : titles) {
        // The comma counts only when something precedes the title: "home" followed by "work" needs
        // 4 + 1 + 4 = 9 characters.
        const qsizetype length = out.size() + (out.isEmpty() ? 0 : 1) + title.size();
        if (length > kMaxTagLength) {
            KM_LOG_WARN(QStringLiteral("[ToodledoObjectTransformer transformOutgoingTask:]  Tag '%1' left out: the tags "
                                       "exceed the service's %2 characters")
                            .arg(title)
                            .arg(kMaxTagLength));
            // Going on instead of stopping lets a shorter title later in the list still use the
            // remaining room.
            continue;
        }
        out += (out.isEmpty() ? QString() : QStringLiteral(",")) + title;
    }
    return out;
}

// Shrinks meta until its compact JSON fits, giving up whole members in a fixed order: all
// locations at once, then alarms one by one from the end, then the icon. Removing members before
// serializing keeps the result parseable, which cutting the text would not. The object is taken by
// value, so the caller's copy keeps everything.
QString ToodledoObjectTransformer::boundedMetaText(QJsonObject meta, qsizetype maxBytes)
{
    // The lambda captures the local meta by reference, so each call serializes what is left after
    // the removals. The size compared is in UTF-8 bytes, not characters.
    auto text = [&meta] { return QJsonDocument(meta).toJson(QJsonDocument::Compact); };
    QByteArray bytes = text();
    while (bytes.size() > maxBytes) {
        if (meta.contains(L("locations"))) {
            meta.remove(L("locations"));
            KM_LOG_WARN(QStringLiteral("[ToodledoObjectTransformer transformOutgoingTask:]  Locations left out of meta (over %1 bytes)")
                            .arg(maxBytes));
        } else if (QJsonArray alarms = meta.value(L("alarms")).toArray(); !alarms.isEmpty()) {
            alarms.removeLast();
            // The value taken from meta is a copy, so the shortened array must be put back;
            // otherwise the size would not change and the loop would not end. When the last alarm
            // goes, an empty array remains and the next turn moves on to the icon.
            meta.insert(L("alarms"), alarms);
            KM_LOG_WARN(QStringLiteral("[ToodledoObjectTransformer transformOutgoingTask:]  An alarm left out of meta (over %1 bytes)")
                            .arg(maxBytes));
        } else if (meta.contains(L("icon"))) {
            meta.remove(L("icon"));
            KM_LOG_WARN(QStringLiteral("[ToodledoObjectTransformer transformOutgoingTask:]  Icon left out of meta (over %1 bytes)")
                            .arg(maxBytes));
        } else {
            break; // the remaining members are a few numbers and short texts
        }
        bytes = text();
    }
    return QString::fromUtf8(bytes);
}

// The subtask gate: a parent without a Toodledo id skips the subtask once, then alerts (6009) and
// stops syncing it.
bool ToodledoObjectTransformer::outgoingParentIDIsKnown(ManagedObject *record, KMCalTask *parent, ManagedObject *account,
                                                        const QString &title, QString &parentID,
                                                        KMCalCalendarStore *store) const
{
    parentID = KMCalCalendarStore::UIDForItemSyncAccount(parent, account);
    // The record's syncToken carries the state between passes. The first pass without a parent id
    // stores the marker and skips the task, and a later pass that finds the same marker raises the
    // alert. If the host's marker text has changed in between, the record counts as waiting for
    // the first time again.
    if (parentID.isEmpty()) {
        const QString marker = QLatin1String("pendingParentID:") + m_host->pendingParentMarker();
        const QString uid = record->value(u"uid").toString();
        if (record->value(u"syncToken").toString() == marker) {
            KM_LOG_WARN(QStringLiteral("[ToodledoObjectTransformer transformOutgoingTask]  Child Task '%1' (UID=%2) "
                                       "cannot be sent.  Missing parent Task ID.")
                            .arg(title, uid));
            m_host->logSyncAlert(KMLocalizedString(QStringLiteral("Failed Sending Child Task")),
                                 KMLocalizedString(QStringLiteral("Missing Parent Task ID Error")).arg(title),
                                 kToodledoSyncErrorDomain, ToodledoMissingParentIDError, false, store);
            // Clearing needsSync ends the retries, and clearing the token removes the marker, so a
            // later attempt gets a fresh waiting pass before it alerts again.
            record->setValue(u"needsSync", false);
            record->setValue(u"syncToken", QVariant());
        } else {
            KM_LOG_INFO(QStringLiteral("[ToodledoObjectTransformer transformOutgoingTask]  Skipping Child Task '%1' "
                                       "(UID=%2): waiting to obtain the parent Task ID.")
                            .arg(title, uid));
            record->setValue(u"syncToken", marker);
        }
        return false;
    }
    return true;
}

// Start, due and completed dates; the completed date and percent also in the meta object.
void ToodledoObjectTransformer::insertOutgoingTaskDates(QJsonObject &dict, QJsonObject &meta, const KMCalTask *task)
{
    // The zeros are written first so that a task without a date still sends the fields; the
    // branches below overwrite them.
    dict.insert(L("startdate"), 0);
    dict.insert(L("starttime"), 0);
    if (const auto start = task->startDate()) {
        const double floating = *dateToJson(start);
        if (task->startDateIncludesTime())
            dict.insert(L("starttime"), floating);
        dict.insert(L("startdate"), floating);
    }
    dict.insert(L("duedate"), 0);
    dict.insert(L("duetime"), 0);
    if (const auto due = task->dueDate()) {
        // With a time, both fields carry the same moment. Without one, "duetime" stays 0 and the
        // day is sent as noon, which a shift of a few hours does not move to a neighbouring day.
        if (task->dueDateIncludesTime()) {
            dict.insert(L("duetime"), *dateToJson(due));
            dict.insert(L("duedate"), *dateToJson(due));
        } else {
            dict.insert(L("duedate"), *dateToJson(dateAtNoon(*due)));
        }
    }
    dict.insert(L("completed"), 0);
    if (const auto completed = dateOf(task->value(u"completedDate"))) {
        // The service field gets the completion day at noon, so the exact moment is kept in meta.
        // A completed task reports 100 percent whatever percentComplete holds.
        dict.insert(L("completed"), *dateToJson(dateAtNoon(*completed)));
        meta.insert(L("completed"), *dateToJson(completed));
        meta.insert(L("percent"), 100);
    } else if (const QVariant percent = task->value(u"percentComplete"); percent.isValid() && !percent.isNull()) {
        meta.insert(L("percent"), percent.toLongLong());
    }
}

void ToodledoObjectTransformer::insertOutgoingAlarms(QJsonObject &dict, QJsonObject &meta, const KMCalTask *task) const
{
    // The service field holds one reminder, while meta lists each alarm. With alarm syncing off,
    // "remind" is 0 and "alarms" is an empty array.
    dict.insert(L("remind"), 0);
    QJsonArray alarms;
    if (m_host->syncAlarms()) {
        const KMCalAlarm *remind = nullptr;
        for (const auto &object : task->toMany(u"alarms")) {
            const auto *alarm = dynamic_cast<const KMCalAlarm *>(object.get());
            if (!alarm)
                continue;
            alarms.append(alarmEntry(alarm));
            // Candidates have action 0 and no absolute date. The lowest sequence wins, and the
            // strict comparison keeps the earlier alarm on a tie.
            if (alarm->value(u"action").toLongLong() == 0 && !alarm->absoluteTriggerDate()
                && (!remind || alarm->value(u"sequence").toLongLong() < remind->value(u"sequence").toLongLong()))
                remind = alarm;
        }
        if (remind) {
            // The trigger is in seconds and whole minutes are sent, cut toward zero: 930 / 60 =
            // 15.5 becomes 15. An offset under a minute becomes 0, the same value as no reminder.
            const double minutes = std::trunc(remind->relativeTrigger().value_or(0) / 60);
            dict.insert(L("remind"), std::isfinite(minutes) ? minutes : 0);
        }
    }
    meta.insert(L("alarms"), alarms);
}

void ToodledoObjectTransformer::insertOutgoingRepeat(QJsonObject &dict, QJsonObject &meta, const KMCalTask *task, const ManagedObject *record,
                                                     KMCalCalendarStore *store) const
{
    const QString title = task->title();
    // The empty text is the answer for a task that does not repeat, and stays in place when the
    // subscription level sends "repeatWithParent" through meta instead.
    dict.insert(L("repeat"), QString(L("")));
    const qint64 recurrenceType = task->recurrenceType();
    // Type 3 is tested before the rule is looked up, so a rule stored on such a task is ignored.
    if (recurrenceType == 3) {
        if (m_host->subscriptionLevel() > 0)
            dict.insert(L("repeat"), QStringLiteral("PARENT"));
        else
            meta.insert(L("repeatWithParent"), 1);
    } else if (const KMCalRecurrenceRule *rule = task->recurrenceRule()) {
        // The rule is still sent for type 2; meta records the type, and the alert is raised just
        // for tasks that have a due date.
        if (recurrenceType == 2) {
            meta.insert(L("rType"), 2);
            if (task->dueDate())
                m_host->logSyncAlert(KMLocalizedString(QStringLiteral("Unsupported Repeat Option")),
                                     KMLocalizedString(QStringLiteral("Repeat by Start Date Warning")).arg(title),
                                     kToodledoSyncErrorDomain, ToodledoRepeatByStartDateError, false, store);
        }
        const auto start = dateOf(task->value(u"startDate"));
        QString text = rule->iCalFormatWithStartDateIsDateOnly(start.value_or(km::Date()),
                                                               !task->startDateIncludesTime());
        // The service field takes the bare rule on one line. "RRULE:FREQ=WEEKLY" with a line end
        // and type 1 becomes "FREQ=WEEKLY;FROMCOMP", which jsonToRecurrenceDict takes apart again.
        text.remove(L("RRULE:"));
        text.remove(QLatin1Char('\r'));
        text.remove(QLatin1Char('\n'));
        if (!text.isEmpty() && recurrenceType == 1)
            text += L(";FROMCOMP");
        if (record->value(u"xProperties").toMap().value(QStringLiteral("fastForward")).toBool())
            text += L(";FASTFORWARD");
        if (!text.isEmpty())
            dict.insert(L("repeat"), text);
    }
}

} // namespace km::toodledo
