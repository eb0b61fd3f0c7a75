// Cloud records of item templates ("kmTemplates"): the template's own attributes as plain keys and
// its field values flattened into "kv_" keys, both ways.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "store/AlmanderID.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"

#include <charconv>
#include <cmath>

using km::ostore::ManagedObject;
using namespace km::cloudfields;

namespace {

// The shortest text that reads back as the same double; whole numbers keep one decimal ("60.0").
QString doubleText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

std::optional<double> readDouble(const QJsonValue &value)
{
    const QVariant v = KMOnlineObjectTransformer::jsonToDoubleWithDefault(value, QVariant());
    if (!isSet(v) || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> readInteger(const QJsonValue &value)
{
    const QVariant v = KMOnlineObjectTransformer::jsonToIntegerWithDefault(value, QVariant());
    return isSet(v) ? std::optional(v.toLongLong()) : std::nullopt;
}

std::optional<QString> readString(const QJsonObject &record, const char *key)
{
    return KMOnlineObjectTransformer::jsonToStringWithDefault(record.value(QLatin1String(key)), std::nullopt);
}

void putInteger(QJsonObject &out, const char *key, const std::optional<qint64> &value)
{
    if (value)
        out.insert(QLatin1String(key), QString::number(*value));
}

void putID(QJsonObject &out, const char *key, const AlmanderID &id)
{
    if (!id.isNull())
        out.insert(QLatin1String(key), id.stringValue());
}

AlmanderID readID(const QJsonObject &record, const char *key)
{
    const std::optional<QString> text = readString(record, key);
    return text ? AlmanderID::AlmanderIDFromString(*text) : AlmanderID();
}

} // namespace

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingKMTemplate() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        auto *templ = dynamic_cast<KMTemplate *>(item);
        const ManagedObject *record = templ ? KMCalCalendarStore::syncInfoForItemWithAccount(item, account) : nullptr;
        const QString uid = record ? record->value(u"uid").toString() : QString();
        if (uid.isEmpty())
            return QJsonObject();
        QJsonObject out{{QStringLiteral("uid"), uid},
                        {QStringLiteral("title"), item->value(u"title").toString()},
                        {QStringLiteral("stack"), item->value(u"stack").toString()},
                        {QStringLiteral("showInMenu"), item->value(u"showInMenu").toBool() ? u"1"_qs : u"0"_qs},
                        {QStringLiteral("type"), QString::number(item->value(u"typeInt").toLongLong())},
                        {QStringLiteral("keywords"), QJsonArray::fromStringList(item->value(u"keywords").toStringList())}};
        const std::shared_ptr<TemplateProperties> p = templ->triggerProperties();
        if (p->title)
            out.insert(u"kv_title", *p->title);
        if (p->location) {
            out.insert(u"kv_locationTitle", p->location->title);
            if (p->location->address)
                out.insert(u"kv_locationAddress", *p->location->address);
            if (p->location->coordinate) {
                out.insert(u"kv_locationLongitude", doubleText(p->location->coordinate->longitude));
                out.insert(u"kv_locationLatitude", doubleText(p->location->coordinate->latitude));
            }
        }
        if (p->startTime) {
            auto part = [](long v) { return v == km::kDateComponentUndefined ? 0L : v; };
            out.insert(u"kv_startTime_hour", QString::number(part(p->startTime->hour)));
            out.insert(u"kv_startTime_minute", QString::number(part(p->startTime->minute)));
            out.insert(u"kv_startTime_duration", p->duration ? doubleText(*p->duration) : QStringLiteral("0"));
        }
        if (p->color)
            out.insert(u"kv_color", p->color->stringFromColor());
        if (p->icon)
            out.insert(u"kv_icon", *p->icon);
        if (p->tags)
            out.insert(u"kv_tags", QJsonArray::fromStringList(*p->tags));
        putInteger(out, "kv_sensitivity", p->sensitivity);
        putInteger(out, "kv_busyStatus", p->busyStatus);
        putInteger(out, "kv_taskType", p->taskType);
        putInteger(out, "kv_action", p->action);
        putInteger(out, "kv_priority", p->priority);
        if (p->coveyPriority)
            out.insert(u"kv_coveyPriority", p->coveyPriority->priorityString());
        if (p->notes)
            out.insert(u"kv_notes", *p->notes);
        if (p->flagged)
            out.insert(u"kv_flagged", *p->flagged ? u"1"_qs : u"0"_qs);
        putID(out, "kv_calendar", p->calendar);
        putID(out, "kv_project", p->project);
        putID(out, "kv_context", p->context);
        if (p->childTasks)
            out.insert(u"kv_childTasks", QJsonArray::fromStringList(*p->childTasks));
        if (p->recurrence)
            out.insert(u"kv_recurrence", *p->recurrence);
        return out;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::kmTemplateAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        auto *templ = dynamic_cast<KMTemplate *>(object);
        if (!templ)
            return false;
        object->setValue(u"title", readString(record, "title").value_or(QString()));
        object->setValue(u"stack", readString(record, "stack").value_or(QString()));
        object->setValue(u"showInMenu", jsonToIntWithDefault(record.value(u"showInMenu"), 0) != 0);
        object->setValue(u"keywords", stringArrayWithJSON(record.value(u"keywords")).value_or(QStringList()));
        const qint32 type = jsonToIntWithDefault(record.value(u"type"), 2);
        templ->setType(TemplateType(type < 0 || type > 2 ? 2 : type));

        TemplateProperties p;
        p.title = readString(record, "kv_title");
        if (const std::optional<QString> place = readString(record, "kv_locationTitle")) {
            TemplateProperties::Location location;
            location.title = *place;
            location.address = readString(record, "kv_locationAddress");
            const std::optional<double> longitude = readDouble(record.value(u"kv_locationLongitude"));
            const std::optional<double> latitude = readDouble(record.value(u"kv_locationLatitude"));
            if (longitude && latitude)
                location.coordinate = TemplateProperties::Coordinate{*latitude, *longitude};
            p.location = location;
        }
        const std::optional<qint64> hour = readInteger(record.value(u"kv_startTime_hour"));
        const std::optional<qint64> minute = readInteger(record.value(u"kv_startTime_minute"));
        const std::optional<double> duration = readDouble(record.value(u"kv_startTime_duration"));
        if (hour && minute && duration) {
            decltype(p.startTime)::value_type start;
            start.hour = long(*hour);
            start.minute = long(*minute);
            p.startTime = start;
            p.duration = *duration;
        }
        if (const std::optional<km::Color> color = colorOrNone(record.value(u"kv_color")))
            p.color = color;
        p.icon = readString(record, "kv_icon");
        if (const std::optional<QStringList> tags = stringArrayWithJSON(record.value(u"kv_tags")))
            p.tags = tags;
        p.recurrence = readString(record, "kv_recurrence").value_or(QString());
        p.sensitivity = readInteger(record.value(u"kv_sensitivity"));
        p.busyStatus = readInteger(record.value(u"kv_busyStatus"));
        p.taskType = readInteger(record.value(u"kv_taskType"));
        p.action = readInteger(record.value(u"kv_action"));
        p.priority = readInteger(record.value(u"kv_priority"));
        if (const std::optional<QString> covey = readString(record, "kv_coveyPriority"))
            p.coveyPriority = KMCalFCPriority::fromString(*covey);
        p.notes = readString(record, "kv_notes");
        if (const std::optional<qint64> flagged = readInteger(record.value(u"kv_flagged")))
            p.flagged = *flagged != 0;
        p.calendar = readID(record, "kv_calendar");
        p.project = readID(record, "kv_project");
        p.context = readID(record, "kv_context");
        if (const std::optional<QStringList> children = stringArrayWithJSON(record.value(u"kv_childTasks")))
            p.childTasks = children;
        templ->setTriggerProperties(p);
        return true;
    };
}
