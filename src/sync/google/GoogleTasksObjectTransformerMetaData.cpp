// The note text and the metadata block of a Google task's notes.
#include "sync/google/GoogleTasksObjectTransformer.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMCalTask.h"
#include "model/KMTag.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "sync/google/NonLossyASCII.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace km::google {

// Splits a Google task's notes at a marker line into the readable note and a compact JSON block,
// and converts that block to and from a task's fields. noteMetaDataFromTask writes the block under
// short keys and populateTaskFromNoteMetaData reads them back, so a key or value format has to
// change in both together. Apart from the priority, an absent key leaves its field as it is. The
// reader expects the due date and completion date to be on the task already, because the due time
// and the percentage can depend on them.
const QString GoogleTasksObjectTransformer::kMetaDataMarkerLine =
    QStringLiteral("\u2013\u2013TavrosaMetaData\u2013\u2013\n");

QString GoogleTasksObjectTransformer::noteFromNoteString(const QString &notes) const
{
    // The first marker decides: everything after it belongs to the block, even a second marker.
    // The line feed is part of the match, so the marker text inside a longer line does not split
    // the note.
    const qsizetype at = notes.indexOf(kMetaDataMarkerLine, 0, Qt::CaseSensitive);
    return at < 0 ? notes : notes.left(at);
}

QString GoogleTasksObjectTransformer::metaDataFromNoteString(const QString &notes) const
{
    const qsizetype at = notes.indexOf(kMetaDataMarkerLine, 0, Qt::CaseSensitive);
    return at < 0 ? QString(QLatin1StringView("")) : notes.mid(at + kMetaDataMarkerLine.size());
}

namespace {

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
namespace zc = km::zonecal;

// Writes the parts without padding and drops the seconds: 5 March 2024, 09:07 becomes
// 2024:3:5:9:7, or 2024:3:5 without the time. The text names no zone, so writer and reader must
// agree on it: local for a day, GMT for a time.
QString joinedDate(const km::TimeZone &zone, km::Date date, bool withTime)
{
    const zc::WallClock c = zc::components(zone, date.seconds());
    if (!withTime)
        return QString::asprintf("%d:%d:%d", c.year, c.month, c.day);
    return QString::asprintf("%d:%d:%d:%d:%d", c.year, c.month, c.day, c.hour, c.minute);
}

// The ":"-separated integers of a date value.
QList<long> dateParts(const QString &text)
{
    // A part that is not a number becomes 0 rather than an error, and N or empty text still gives
    // one part. Callers therefore go by the number of parts, which neither of these can satisfy.
    QList<long> parts;
    for (const QString &part : text.split(u':'))
        parts.append(part.toLong());
    return parts;
}

QJsonArray locationEntries(const KMCalTask *task)
{
    QJsonArray entries;
    for (const ObjectRef<> &location : task->toMany(u"locations")) {
        if (location->isDeleted())
            continue;
        QJsonObject entry;
        if (const QVariant v = location->value(u"title"); !v.isNull())
            entry.insert(QStringLiteral("title"), v.toString());
        if (const QVariant v = location->value(u"locationDescription"); !v.isNull())
            entry.insert(QStringLiteral("description"), v.toString());
        if (const QVariant v = location->value(u"latitude"); !v.isNull())
            entry.insert(QStringLiteral("lat"), v.toDouble());
        if (const QVariant v = location->value(u"longitude"); !v.isNull())
            entry.insert(QStringLiteral("lon"), v.toDouble());
        entries.append(entry);
    }
    return entries;
}

QJsonArray alarmEntries(const KMCalTask *task)
{
    // An absolute time is written as A and its seconds, a relative trigger as R and its seconds,
    // so -900 gives R-900.000000. The absolute time wins when both are set, and an alarm with
    // neither is written as R0.000000.
    QJsonArray entries;
    for (const ObjectRef<> &ref : task->orderedAlarms()) {
        const auto *alarm = dynamic_cast<const KMCalAlarm *>(ref.get());
        if (!alarm || alarm->isDeleted())
            continue;
        if (const auto absolute = alarm->absoluteTriggerDate())
            entries.append(QString::asprintf("A%f", absolute->seconds()));
        else
            entries.append(QString::asprintf("R%f", alarm->relativeTrigger().value_or(0)));
    }
    return entries;
}

// Title, latitude, longitude and description all present on both sides and equal.
bool locationMatches(const ManagedObject *location, const QJsonObject &entry)
{
    const QVariant title = location->value(u"title"), description = location->value(u"locationDescription");
    const QVariant lat = location->value(u"latitude"), lon = location->value(u"longitude");
    if (title.isNull() || description.isNull() || lat.isNull() || lon.isNull())
        return false;
    const QJsonValue eTitle = entry.value(QStringLiteral("title")), eDescription = entry.value(QStringLiteral("description"));
    const QJsonValue eLat = entry.value(QStringLiteral("lat")), eLon = entry.value(QStringLiteral("lon"));
    if (!eTitle.isString() || !eDescription.isString() || !eLat.isDouble() || !eLon.isDouble())
        return false;
    return eTitle.toString() == title.toString() && eDescription.toString() == description.toString()
        && eLat.toDouble() == lat.toDouble() && eLon.toDouble() == lon.toDouble();
}

// Keeps the records that already match, deletes a stored location without an equal entry and makes
// a record for an entry without an equal location; an empty array removes them all. A location
// lacking one of the four compared values cannot match, so it is deleted and made anew from its
// entry.
void mergeLocations(KMCalTask *task, const QJsonArray &entries)
{
    km::ostore::Context *ctx = task->context();
    QList<QJsonObject> objects;
    for (const QJsonValue &v : entries)
        if (v.isObject())
            objects.append(v.toObject());
    ObjectList kept;
    QList<bool> matched(objects.size(), false);
    for (const ObjectRef<> &location : task->toMany(u"locations")) {
        if (location->isDeleted())
            continue;
        bool found = false;
        // The loop goes on after a match so that equal entries are all marked. With one stored
        // location and two equal entries, stopping at the first would leave the second unmatched
        // and insert a duplicate.
        for (qsizetype i = 0; i < objects.size(); ++i)
            if (locationMatches(location.get(), objects[i]))
                found = matched[i] = true;
        if (found)
            kept.append(location);
        else
            ctx->deleteObject(location.get());
    }
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (matched[i])
            continue;
        const QJsonObject &entry = objects[i];
        ObjectRef<> location = ctx->insert(QStringLiteral("KMLocation"));
        if (!location)
            continue;
        if (const QJsonValue v = entry.value(QStringLiteral("lon")); v.isDouble())
            location->setValue(u"longitude", v.toDouble());
        if (const QJsonValue v = entry.value(QStringLiteral("lat")); v.isDouble())
            location->setValue(u"latitude", v.toDouble());
        if (const QJsonValue v = entry.value(QStringLiteral("title")); v.isString())
            location->setValue(u"title", v.toString());
        if (const QJsonValue v = entry.value(QStringLiteral("description")); v.isString())
            location->setValue(u"locationDescription", v.toString());
        kept.append(location);
    }
    task->setToMany(u"locations", kept);
}

// Alarms carry no identity in the block, so nothing is matched: the existing ones are deleted and
// new ones are made from the usable entries. An empty array leaves the task without alarms.
void rebuildAlarms(KMCalTask *task, const QJsonArray &entries)
{
    km::ostore::Context *ctx = task->context();
    for (const ObjectRef<> &alarm : task->toMany(u"alarms"))
        if (!alarm->isDeleted())
            ctx->deleteObject(alarm.get());
    ObjectList made;
    for (const QJsonValue &v : entries) {
        const QString text = v.toString();
        if (text.size() < 2 || (text[0] != u'R' && text[0] != u'A'))
            continue;
        ObjectRef<KMCalAlarm> alarm = ctx->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        if (!alarm)
            continue;
        const double seconds = text.mid(1).toDouble();
        // The other trigger is cleared as well, because alarmEntries looks at the absolute date
        // first: a relative alarm that still had one would go out as A.
        if (text[0] == u'R') {
            alarm->setAbsoluteTriggerDate(std::nullopt);
            alarm->setRelativeTrigger(seconds);
        } else {
            alarm->setRelativeTrigger(std::nullopt);
            alarm->setAbsoluteTriggerDate(km::Date(seconds));
        }
        made.append(ObjectRef<>(alarm.get()));
    }
    task->setToMany(u"alarms", made);
}

// The start ("ST": none, a day, or a GMT time) and the due time ("DT": none, a time on the due day,
// or a GMT time) of a block.
void readMetaDataDates(KMCalTask *task, const QJsonObject &block)
{
    const auto has = [&](const char *key) { return block.contains(QLatin1StringView(key)); };
    const auto text = [&](const char *key) { return block.value(QLatin1StringView(key)).toString(); };
    const km::TimeZone gmt = km::TimeZone::utc();
    const km::TimeZone local = cachedDefaultTimeZone();
    // The day 2024:3:5 is placed in the local zone, while 2024:3:5:9:7 is a moment in GMT; a day
    // read as GMT could land on the neighbouring local day. A value with another number of parts
    // leaves the start alone.
    if (has("ST")) {
        const QString value = text("ST");
        const QList<long> p = dateParts(value);
        if (value == u"N") {
            task->setStartDate(std::nullopt);
        } else if (p.size() == 3) {
            task->setStartDateIncludesTime(false);
            task->setStartDate(km::Date(zc::timeFromComponents(local, p[0], p[1], p[2])));
        } else if (p.size() == 5) {
            task->setStartDateIncludesTime(true);
            task->setStartDate(km::Date(zc::timeFromComponents(gmt, p[0], p[1], p[2], p[3], p[4])));
        }
    }
    if (has("DT")) {
        const QString value = text("DT");
        const QList<long> p = dateParts(value);
        // N takes away the time but keeps the due date, since the day itself travels in the Google
        // task's own due field and is set before the block is read.
        if (value == u"N") {
            task->setDueDateIncludesTime(false);
        } else if (p.size() == 2) {
            // Two parts are an hour and a minute on the day the task already has: 14:30 with a due
            // date of 5 March gives 5 March, 14:30 local time. Without a due date there is no day
            // to attach the time to, and the value is ignored.
            if (const auto due = task->dueDate()) {
                const zc::WallClock day = zc::components(local, due->seconds());
                task->setDueDateIncludesTime(true);
                task->setDueDate(
                    km::Date(zc::timeFromComponents(local, day.year, day.month, day.day, p[0], p[1])));
            }
        } else if (p.size() == 5) {
            task->setDueDateIncludesTime(true);
            task->setDueDate(km::Date(zc::timeFromComponents(gmt, p[0], p[1], p[2], p[3], p[4])));
        }
    }
}

// The tags ("B") by title. Blanks beside a comma are not part of a title; a title named twice
// counts once.
void readMetaDataTags(KMCalTask *task, const QString &names, KMCalCalendarStore *store)
{
    // Splitting and joining again gives the tag lookup bare titles: " home , work,,home" becomes
    // "home,work,home". The repeated title is dropped further down, by comparing the tags found.
    QStringList titles;
    for (const QString &title : names.split(u','))
        if (const QString t = title.trimmed(); !t.isEmpty())
            titles.append(t);
    const auto tags = KMTag::tagsFromString(titles.join(u','), QStringLiteral(","), store);
    ObjectList unique;
    for (const ObjectRef<> &tag : tags.value_or(ObjectList()))
        if (!unique.contains(tag))
            unique.append(tag);
    task->setToMany(u"tags", unique);
}

} // namespace

// Many fields without a value are still written, as empty text, so that the reader clears them on
// the other side. flaggedInteger and actionInteger are left out when null, and the reader then
// keeps what it has.
QString GoogleTasksObjectTransformer::noteMetaDataFromTask(const KMCalTask *task) const
{
    const km::TimeZone gmt = km::TimeZone::utc();
    const km::TimeZone local = cachedDefaultTimeZone();
    QJsonObject block;

    const auto start = task->startDate();
    block.insert(QStringLiteral("ST"), !start ? QStringLiteral("N")
                                              : task->startDateIncludesTime() ? joinedDate(gmt, *start, true)
                                                                              : joinedDate(local, *start, false));
    const auto due = task->dueDate();
    // A due day without a time is also written as N, because the day goes out in the Google task's
    // due field.
    block.insert(QStringLiteral("DT"), due && task->dueDateIncludesTime() ? joinedDate(gmt, *due, true) : QStringLiteral("N"));

    const QVariant fc = task->value(u"FCPriority");
    block.insert(QStringLiteral("A"), fc.metaType() == QMetaType::fromType<KMCalFCPriority>()
                                          ? fc.value<KMCalFCPriority>().priorityString() : QString());
    block.insert(QStringLiteral("P"), task->priority() == 0 ? QString() : QString::asprintf("%lu", (unsigned long)task->priority()));
    // Percentages outside 1 to 99 are written as 0: 45 stays 45, but 100 becomes 0. Completion
    // travels as the Google task's status instead.
    const qint64 percent = task->percentComplete();
    block.insert(QStringLiteral("C"), percent >= 1 && percent <= 99 ? percent : 0);
    const QString icon = task->icon();
    block.insert(QStringLiteral("D"), icon.isEmpty() ? QString() : QString::fromLatin1(nonLossyASCIIFromString(icon)));
    const auto color = task->itemColor();
    block.insert(QStringLiteral("COLOR"), color ? color->hexStringFromColor() : QString());
    block.insert(QStringLiteral("CK"), task->type());
    if (const QVariant v = task->value(u"flaggedInteger"); !v.isNull())
        block.insert(QStringLiteral("S"), v.toLongLong());
    if (const QVariant v = task->value(u"actionInteger"); !v.isNull())
        block.insert(QStringLiteral("AC"), v.toLongLong());
    block.insert(QStringLiteral("U"), task->value(u"url").toString());
    block.insert(QStringLiteral("B"), KMTag::tagsAsString(task->tags()));
    block.insert(QStringLiteral("L"), locationEntries(task));
    block.insert(QStringLiteral("G"), alarmEntries(task));

    const KMCalRecurrenceRule *rule = task->hasRecurrence() ? task->recurrenceRule() : nullptr;
    if (rule) {
        // The rule is converted against the start date for type 2 and against the due date for the
        // other types; a default date stands in when that date is missing.
        const auto base = task->recurrenceType() == 2 ? start : due;
        const auto text = m_googleCalendarTransformer.transformOutgoingRecurrence(rule, base.value_or(km::Date()),
                                                                                  task->isAllDay());
        // Empty text in R tells the reader to remove the recurrence. When the rule converts to no
        // text the key is left out instead, so the reader keeps the rule it has.
        if (text && !text->isEmpty())
            block.insert(QStringLiteral("R"), *text);
        block.insert(QStringLiteral("RT"), task->recurrenceType());
    } else {
        block.insert(QStringLiteral("R"), QString());
    }
    return QString::fromUtf8(QJsonDocument(block).toJson(QJsonDocument::Compact));
}

void GoogleTasksObjectTransformer::populateTaskFromNoteMetaData(KMCalTask *task, const QString &metaData) const
{
    // Text that is not a JSON object leaves every key absent.
    const QJsonObject block = QJsonDocument::fromJson(metaData.toUtf8()).object();
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(task->context());
    const auto has = [&](const char *key) { return block.contains(QLatin1StringView(key)); };
    const auto text = [&](const char *key) { return block.value(QLatin1StringView(key)).toString(); };
    const auto integer = [&](const char *key) { return block.value(QLatin1StringView(key)).toInteger(); };

    if (has("A")) {
        const QString value = text("A");
        task->ManagedObject::setValue(u"FCPriority", value.isEmpty() ? QVariant()
                                                                    : QVariant::fromValue(KMCalFCPriority::fromString(value)));
    }
    task->setPriority(text("P").toLongLong());
    if (has("CK"))
        task->setType(integer("CK"));

    readMetaDataDates(task, block);
    if (has("B"))
        readMetaDataTags(task, text("B"), store);
    // A completed task keeps its percentage: the block holds 0 for 100 percent, and applying that
    // would undo the 100 set by transformIncomingTask.
    if (has("C") && task->value(u"completedDate").isNull())
        task->setPercentComplete(integer("C"));
    if (has("D")) {
        const QString value = text("D");
        // A single character cannot hold an escape sequence, so it is stored as it stands, as is
        // empty text. Longer text is decoded, and text that cannot be decoded clears the icon.
        if (value.size() > 1) {
            const auto icon = stringFromNonLossyASCII(value.toUtf8());
            task->ManagedObject::setValue(u"icon", icon ? QVariant(*icon) : QVariant());
        } else {
            task->ManagedObject::setValue(u"icon", value);
        }
    }
    if (has("COLOR")) {
        const QJsonValue value = block.value(QStringLiteral("COLOR"));
        if (value.isString() && !value.toString().isEmpty())
            task->ManagedObject::setValue(u"itemColor", QVariant::fromValue(km::Color::colorWithKMHexString(value.toString())));
        else
            task->ManagedObject::setValue(u"itemColor", QVariant());
    }
    if (has("S"))
        task->ManagedObject::setValue(u"flaggedInteger", qlonglong(integer("S")));
    if (has("AC"))
        task->ManagedObject::setValue(u"actionInteger", qlonglong(integer("AC")));
    if (has("U"))
        task->ManagedObject::setValue(u"url", text("U"));
    // A value that is not an array reads as an empty one, which removes the locations; the same
    // holds for the alarms below.
    if (has("L"))
        mergeLocations(task, block.value(QStringLiteral("L")).toArray());
    if (has("G"))
        rebuildAlarms(task, block.value(QStringLiteral("G")).toArray());
    if (has("R")) {
        const QString value = text("R");
        if (value.isEmpty()) {
            task->setRecurrenceRuleFixRule(nullptr, true);
            task->ManagedObject::setValue(u"recurrenceTypeInteger", QVariant());
        } else {
            // The text may hold several lines, and the first RRULE line is the one used. Without
            // such a line the existing rule and type stay, because RT is applied just after a rule
            // has been set.
            for (const QString &line : value.split(u'\n')) {
                if (!line.startsWith(u"RRULE"))
                    continue;
                const auto incoming = m_googleCalendarTransformer.transformIncomingRecurrence({line}, store);
                task->setRecurrenceRuleFixRule(incoming.rule.get(), true);
                if (has("RT"))
                    task->setRecurrenceType(integer("RT"));
                break;
            }
        }
    }
}

} // namespace km::google
