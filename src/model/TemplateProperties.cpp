/*
 * Saves a template's properties to a keyed archive, restores them, and works out values such as
 * the end time from them. Encoding writes only the properties that are set. Decoding goes through
 * KeyReader, which turns a missing entry or one of the wrong kind into an absent property, so one
 * odd entry does not cost the rest. The class names must be registered with the unarchiver before
 * it can create templates by name.
 */
#include "model/TemplateProperties.h"

#include "foundation/dates/NSCalendarCalendarCache.h"
#include "model/ColorArchive.h"
#include "model/DateComponentsArchive.h"
#include "model/ValueArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <cmath>
#include <limits>

namespace {

// These strings are the archive's format, shared by encodeWithCoder and initWithCoder. Changing
// one would leave that property unread in existing archives.
const QString kTitle = QStringLiteral("title");
const QString kLocationTitle = QStringLiteral("locationTitle");
const QString kLocationAddress = QStringLiteral("locationAddress");
const QString kLongitude = QStringLiteral("locationCoordinates_longitude");
const QString kLatitude = QStringLiteral("locationCoordinates_latitude");
const QString kIcon = QStringLiteral("icon");
const QString kColor = QStringLiteral("color");
const QString kTags = QStringLiteral("tags");
const QString kSensitivity = QStringLiteral("sensitivity");
const QString kRecurrence = QStringLiteral("recurrence");
const QString kNotes = QStringLiteral("notes");
const QString kStartTime = QStringLiteral("startTime");
const QString kDuration = QStringLiteral("duration");
const QString kBusyStatus = QStringLiteral("busyStatus");
const QString kCalendar = QStringLiteral("calendar");
const QString kTaskType = QStringLiteral("taskType");
const QString kAllDay = QStringLiteral("allDay");
const QString kFlagged = QStringLiteral("flagged");
const QString kAction = QStringLiteral("action");
const QString kProject = QStringLiteral("project");
const QString kContext = QStringLiteral("context");
const QString kPriority = QStringLiteral("priority");
const QString kFCPriority = QStringLiteral("fcPriority");
const QString kChildTasks = QStringLiteral("childTasks");

// Reads one key of any kind the archive may hold; the caller checks the kind it expects.
class KeyReader {
public:
    explicit KeyReader(km::KeyedUnarchiver &coder) : m_coder(coder) {}

    QVariant raw(const QString &key)
    {
        // A missing key gives an invalid variant, which the typed readers below reject by its
        // type, so they need no test of their own.
        if (!m_coder.containsValueForKey(key))
            return {};
        return m_coder.decodeObjectOfClasses(TemplateProperties::archiveClasses(), key);
    }
    std::optional<QString> string(const QString &key)
    {
        const QVariant v = raw(key);
        // The type must match exactly; toString alone would also turn a number into text.
        if (v.typeId() != QMetaType::QString)
            return std::nullopt;
        return v.toString();
    }
    // NSNumber: a boolean, integer or real value.
    std::optional<QVariant> number(const QString &key)
    {
        const QVariant v = raw(key);
        // Lists the numeric types by name because QVariant would also convert text such as "12" to
        // a number.
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return v;
        default:
            return std::nullopt;
        }
    }
    std::optional<qint64> integer(const QString &key)
    {
        const auto n = number(key);
        if (!n)
            return std::nullopt;
        // A real number is accepted with its fraction cut off, so 2.9 reads as 2.
        if (n->typeId() == QMetaType::Double) {
            const double d = n->toDouble();
            // Converting a double outside the range of qint64 is undefined, hence the test first.
            // The largest qint64 rounds up to 2^63 as a double, which no longer fits, so the upper
            // bound is excluded; the lower bound, -2^63, is exact and allowed.
            if (!std::isfinite(d) || d < double(std::numeric_limits<qint64>::min()) ||
                d >= double(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return qint64(d);
        }
        return n->toLongLong();
    }
    std::optional<double> real(const QString &key)
    {
        const auto n = number(key);
        return n ? std::optional<double>(n->toDouble()) : std::nullopt;
    }
    std::optional<bool> boolean(const QString &key)
    {
        const auto n = number(key);
        return n ? std::optional<bool>(n->toDouble() != 0) : std::nullopt;
    }
    // All or nothing: one item that is not a string rejects the whole list. An empty list is
    // returned as present but empty, which differs from a missing one.
    std::optional<QStringList> strings(const QString &key)
    {
        const QVariant v = raw(key);
        if (v.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        QStringList out;
        for (const QVariant &item : v.toList()) {
            if (item.typeId() != QMetaType::QString)
                return std::nullopt;
            out.append(item.toString());
        }
        return out;
    }
    // Absence is shown by a default-made ID here, not by an empty optional.
    AlmanderID identifier(const QString &key)
    {
        const auto text = string(key);
        return text ? AlmanderID::AlmanderIDFromString(*text) : AlmanderID();
    }
    template<class Archive> std::optional<typename Archive::Value> archive(const QString &key)
    {
        return valueOfArchive<Archive>(raw(key));
    }

private:
    // Only a reference, so the unarchiver must outlive the reader.
    km::KeyedUnarchiver &m_coder;
};

// Builds a QVariantList because strings() accepts that type alone; a QStringList in a variant has
// a type of its own.
QVariantList stringList(const QStringList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const QString &s : list)
        out.append(s);
    return out;
}

} // namespace

// raw() passes this one list for every key and leaves the check of the expected kind to its
// callers. A property stored as a further class needs its name added here.
QStringList TemplateProperties::archiveClasses()
{
    using namespace km::coder;
    return {kArchiveClassName, kArchiveClassAlias, ColorArchive::kArchiveClassName,
            DateComponentsArchive::kArchiveClassName, QStringLiteral("NSTimeZone"),
            KMCalFCPriority::kArchiveClassName, kString, kNumber, kData, kDate, kArray, kDictionary};
}

void TemplateProperties::registerCoding()
{
    km::KeyedUnarchiver::registerClass(kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
        return initWithCoder(coder);
    });
}

// Points a second class name at the same decoder, so archives that use either name become the same
// type.
void TemplateProperties::registerArchiveAlias()
{
    km::KeyedUnarchiver::registerClass(kArchiveClassAlias, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
        return initWithCoder(coder);
    });
}

QString TemplateProperties::locationTitle() const
{
    return location ? location->title : QString();
}

// Location and address can be missing independently, and both cases give a null string.
QString TemplateProperties::locationAddress() const
{
    return location && location->address ? *location->address : QString();
}

// A missing coordinate comes back as a default one; callers who must tell the two apart should
// look at location->coordinate.
TemplateProperties::Coordinate TemplateProperties::locationCoordinates() const
{
    return location && location->coordinate ? *location->coordinate : Coordinate{};
}

// Reads the duration as seconds for a timed item and as a count of days for an all-day one. A
// timed start of 1000 with duration 1800 ends at 2800. Where no end can be worked out, the start
// is returned.
km::Date TemplateProperties::calculatedEndTimeFor(km::Date start) const
{
    if (!duration)
        return start;
    if (!objcIsAllDay())
        return km::Date(start.seconds() + *duration);
    const double d = *duration;
    // Day counts beyond what a calendar can add are no duration at all.
    constexpr double kMaximumDays = 1e9;
    // Has to come before the conversion to long, which is undefined for values that do not fit;
    // anything below this limit fits even a 32-bit long.
    if (!std::isfinite(d) || d - 1 >= kMaximumDays)
        return start;
    // The start day counts as the first day: duration 1 adds 0 days, 2 adds 1, and 2.5 also adds
    // 1. Durations below 1 stay on the start day.
    const long days = d >= 1 ? long(std::trunc(d - 1)) : 0;
    const km::Calendar calendar = tornel_currentCalendarCache();
    // Adds calendar days and not multiples of 86400 seconds, so a change to or from daylight
    // saving time does not shift the end to another day.
    const std::optional<double> day = calendar.dateByAddingUnit(km::CalendarUnitDay, days, start.seconds());
    double dayStart = 0;
    double dayLength = 0;
    if (!day || !calendar.rangeOfUnit(km::CalendarUnitDay, *day, &dayStart, &dayLength))
        return start;
    // The last second of the final day: a day of 86400 seconds ends 86399 after its start, and one
    // of 82800 ends 82799 after it.
    return km::Date(dayStart + dayLength - 1);
}

void TemplateProperties::encodeWithCoder(km::KeyedArchiver &coder) const
{
    const auto put = [&coder](const QVariant &value, const QString &key) { coder.encodeObject(value, key); };
    if (title)
        put(*title, kTitle);
    // The location is flattened into separate entries. Its title is written whenever there is a
    // location, and initWithCoder depends on that to recreate it.
    if (location) {
        put(location->title, kLocationTitle);
        if (location->address)
            put(*location->address, kLocationAddress);
        if (location->coordinate) {
            put(location->coordinate->longitude, kLongitude);
            put(location->coordinate->latitude, kLatitude);
        }
    }
    if (icon)
        put(*icon, kIcon);
    // Colour, start time and Covey priority are wrapped in archive classes of their own, since
    // they are not plain strings, numbers or lists.
    if (color)
        coder.encodeObject(std::make_shared<ColorArchive>(*color), kColor);
    if (tags)
        put(stringList(*tags), kTags);
    if (sensitivity)
        put(*sensitivity, kSensitivity);
    if (recurrence)
        put(*recurrence, kRecurrence);
    if (notes)
        put(*notes, kNotes);
    if (startTime)
        coder.encodeObject(std::make_shared<DateComponentsArchive>(*startTime), kStartTime);
    if (duration)
        put(*duration, kDuration);
    if (busyStatus)
        put(*busyStatus, kBusyStatus);
    // IDs are stored as text, which identifier() parses on reading.
    if (calendar)
        put(calendar.stringValue(), kCalendar);
    if (taskType)
        put(*taskType, kTaskType);
    if (allDay)
        put(*allDay, kAllDay);
    if (flagged)
        put(*flagged, kFlagged);
    if (action)
        put(*action, kAction);
    if (project)
        put(project.stringValue(), kProject);
    if (context)
        put(context.stringValue(), kContext);
    if (priority)
        put(*priority, kPriority);
    if (coveyPriority)
        coder.encodeObject(std::make_shared<KMCalFCPriority>(*coveyPriority), kFCPriority);
    if (childTasks)
        put(stringList(*childTasks), kChildTasks);
}

std::shared_ptr<TemplateProperties> TemplateProperties::initWithCoder(km::KeyedUnarchiver &coder)
{
    auto p = std::make_shared<TemplateProperties>();
    KeyReader r(coder);
    p->title = r.string(kTitle);
    // The title entry decides whether there is a location at all, so it is read before the address
    // and the coordinates, which are dropped without it.
    if (const auto locationTitle = r.string(kLocationTitle))
        p->location = Location{*locationTitle, std::nullopt, std::nullopt};
    if (const auto address = r.string(kLocationAddress); address && p->location)
        p->location->address = address;
    const auto longitude = r.real(kLongitude);
    const auto latitude = r.real(kLatitude);
    // Half a coordinate is ignored. The latitude comes first in the braces, although the longitude
    // is read first.
    if (p->location && longitude && latitude)
        p->location->coordinate = Coordinate{*latitude, *longitude};
    p->icon = r.string(kIcon);
    p->color = r.archive<ColorArchive>(kColor);
    p->tags = r.strings(kTags);
    p->sensitivity = r.integer(kSensitivity);
    p->recurrence = r.string(kRecurrence);
    p->notes = r.string(kNotes);
    p->startTime = r.archive<DateComponentsArchive>(kStartTime);
    p->duration = r.real(kDuration);
    p->busyStatus = r.integer(kBusyStatus);
    p->calendar = r.identifier(kCalendar);
    p->taskType = r.integer(kTaskType);
    p->flagged = r.boolean(kFlagged);
    p->allDay = r.boolean(kAllDay);
    p->action = r.integer(kAction);
    p->project = r.identifier(kProject);
    p->context = r.identifier(kContext);
    p->priority = r.integer(kPriority);
    // Takes the raw value, leaving it to fromValue to judge what was stored.
    p->coveyPriority = KMCalFCPriority::fromValue(r.raw(kFCPriority));
    p->childTasks = r.strings(kChildTasks);
    return p;
}
