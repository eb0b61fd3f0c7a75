/*
 * Checks that TemplateProperties survives keyed archiving field by field, and how its accessors,
 * copy() and end-time calculation treat missing or odd values. Two kinds of archive meet in
 * decode(): a real TemplateProperties, and a RawObject with hand-picked keys and class name that
 * comes in through decodeRaw(). The second kind lets the tests feed in combinations such as a
 * title that is a number. Value transformers and the class alias are registered once, before the
 * first test.
 */
#include "model/ColorArchive.h"
#include "model/DateComponentsArchive.h"
#include "model/KMDataModel.h"
#include "model/TemplateProperties.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include "support/TimeZonePin.h"

#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>
#include <limits>

namespace km::model::test
{
namespace
{

const QString kCalendarID = QStringLiteral("C:::KMCalCalendar:::4:::cal-1:::src-1:::A");
// This identifier and the next name the same kind, KMProjectEK, and differ in list-1 against
// list-2, so a project and a context swapped in decoding would show up.
const QString kProjectID = QStringLiteral("C:::KMProjectEK:::4:::list-1:::src-1:::A");
const QString kContextID = QStringLiteral("C:::KMProjectEK:::4:::list-2:::src-1:::A");

// An archive object of any class name with the given keys, for archives other writers make.
class RawObject : public km::Codable {
public:
    RawObject(QString className, QVariantMap keys) : m_class(std::move(className)), m_keys(std::move(keys)) {}
    QString archiveClassName() const override { return m_class; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
            // A non-null codable pointer is written as a nested object; everything else goes in as
            // a plain value, whatever type the key normally holds.
            if (it.value().canConvert<km::CodablePtr>() && it.value().value<km::CodablePtr>())
                coder.encodeObject(it.value().value<km::CodablePtr>(), it.key());
            else
                coder.encodeObject(it.value(), it.key());
        }
    }

private:
    QString m_class;
    QVariantMap m_keys;
};

QVariant codable(km::CodablePtr p) { return QVariant::fromValue(p); }

class TemplatePropertiesTest : public ::testing::Test {
protected:
    // Runs once before the first test, so the archive written under kArchiveClassAlias can be
    // decoded whichever test is run on its own.
    static void SetUpTestSuite()
    {
        KMDataModel::registerValueTransformers();
        TemplateProperties::registerArchiveAlias();
    }

    static std::shared_ptr<TemplateProperties> decode(const QByteArray &data, km::Error *error = nullptr)
    {
        return km::KeyedUnarchiver::unarchivedObjectOfClass<TemplateProperties>(
            data, TemplateProperties::archiveClasses(), error);
    }
    static std::shared_ptr<TemplateProperties> roundTrip(const TemplateProperties &p)
    {
        return decode(km::KeyedArchiver::archivedData(p));
    }
    static std::shared_ptr<TemplateProperties> decodeRaw(const QVariantMap &keys,
                                                         const QString &cls = TemplateProperties::kArchiveClassName)
    {
        return decode(km::KeyedArchiver::archivedData(RawObject(cls, keys)));
    }
    // The keys of an archive's root object, in the order written.
    static QStringList rootKeys(const QByteArray &data)
    {
        // The archive is a tagged CBOR map whose $root entry is a second tagged map holding the
        // fields. QCborMap keeps entries in the order they were read, which the check of key order
        // depends on. Keys that start with $ are not fields and are skipped.
        const QCborMap root = QCborValue::fromCbor(data).taggedValue().toMap().value(QStringLiteral("$root"))
                                  .taggedValue().toMap();
        QStringList keys;
        for (auto it = root.begin(); it != root.end(); ++it)
            if (!it.key().toString().startsWith(u'$'))
                keys << it.key().toString();
        return keys;
    }

    // Sets 21 fields, some to values that are easy to lose: allDay is present but false, the
    // duration has a fraction, and the second child task has no title.
    static TemplateProperties everyField()
    {
        TemplateProperties p;
        p.title = QStringLiteral("Standup");
        p.location = TemplateProperties::Location{QStringLiteral("Office"), QStringLiteral("1 Main St"),
                                                  TemplateProperties::Coordinate{48.85, 2.35}};
        p.icon = QStringLiteral("*");
        p.color = km::Color::calibratedRGB(0.1, 0.2, 0.3, 1.0);
        p.tags = QStringList{QStringLiteral("work"), QStringLiteral("daily")};
        p.sensitivity = 2;
        p.recurrence = QStringLiteral("RRULE:FREQ=DAILY");
        p.notes = QStringLiteral("agenda");
        km::DateComponents start;
        start.hour = 9;
        start.minute = 30;
        p.startTime = start;
        p.allDay = false;
        p.duration = 5400.5;
        p.busyStatus = 2;
        p.calendar = AlmanderID::AlmanderIDFromString(kCalendarID);
        p.taskType = 1;
        p.flagged = true;
        p.action = 10;
        p.project = AlmanderID::AlmanderIDFromString(kProjectID);
        p.context = AlmanderID::AlmanderIDFromString(kContextID);
        p.priority = 5;
        p.coveyPriority = KMCalFCPriority::fromString(QStringLiteral("A1"));
        p.childTasks = QStringList{QStringLiteral("one"), QString()};
        return p;
    }
};

TEST_F(TemplatePropertiesTest, NewObjectEncodesNoKeyAndDecodesEmpty)
{
    const QByteArray data = km::KeyedArchiver::archivedData(TemplateProperties());
    EXPECT_TRUE(rootKeys(data).isEmpty());
    const auto back = decode(data);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->title || back->location || back->duration || back->busyStatus || back->calendar ||
                 back->coveyPriority || back->childTasks);
}

TEST_F(TemplatePropertiesTest, EveryFieldRoundTripsUnderItsKeysInOrder)
{
    const TemplateProperties p = everyField();
    const QByteArray data = km::KeyedArchiver::archivedData(p);
    // Longitude comes before latitude, allDay follows taskType, and coveyPriority is written as
    // fcPriority. The location takes four keys and the other 20 fields one each, which gives the
    // 24 names here.
    EXPECT_EQ(rootKeys(data),
              (QStringList{"title", "locationTitle", "locationAddress", "locationCoordinates_longitude",
                           "locationCoordinates_latitude", "icon", "color", "tags", "sensitivity", "recurrence",
                           "notes", "startTime", "duration", "busyStatus", "calendar", "taskType", "allDay",
                           "flagged", "action", "project", "context", "priority", "fcPriority", "childTasks"}));
    const auto back = decode(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->title, p.title);
    EXPECT_EQ(back->location, p.location);
    EXPECT_EQ(back->locationCoordinates().latitude, 48.85);
    EXPECT_EQ(back->icon, p.icon);
    EXPECT_EQ(back->color, p.color);
    EXPECT_EQ(back->tags, p.tags);
    EXPECT_EQ(back->sensitivity, 2);
    EXPECT_EQ(back->recurrence, p.recurrence);
    EXPECT_EQ(back->notes, p.notes);
    ASSERT_TRUE(back->startTime);
    EXPECT_EQ(back->startTime->hour, 9);
    EXPECT_EQ(back->startTime->minute, 30);
    EXPECT_EQ(back->allDay, false);
    EXPECT_EQ(back->duration, 5400.5);
    EXPECT_EQ(back->busyStatus, 2);
    EXPECT_EQ(back->calendar.stringValue(), p.calendar.stringValue());
    EXPECT_EQ(back->taskType, 1);
    EXPECT_EQ(back->flagged, true);
    EXPECT_EQ(back->action, 10);
    EXPECT_EQ(back->project.stringValue(), p.project.stringValue());
    EXPECT_EQ(back->context.stringValue(), p.context.stringValue());
    // Guards the two comparisons above, which could not tell the fields apart if both identifiers
    // were equal.
    EXPECT_NE(p.context.stringValue(), p.project.stringValue());
    EXPECT_TRUE(back->calendar && back->project && back->context);
    EXPECT_EQ(back->priority, 5);
    ASSERT_TRUE(back->coveyPriority);
    EXPECT_EQ(back->coveyPriority->priorityString(), QStringLiteral("A1"));
    EXPECT_EQ(back->childTasks, p.childTasks);
}

// A bad value costs its own field and nothing else: decoding still succeeds, and the good title
// and priority come through beside it.
TEST_F(TemplatePropertiesTest, HostileArchivesLeaveOnlyTheBadFieldsAbsent)
{
    const QVariantMap good{{"title", QStringLiteral("kept")}, {"priority", qint64(15)}};
    struct Case {
        const char *name;
        QVariantMap extra;
        std::function<bool(const TemplateProperties &)> expected;
    };
    // Location depends on its title: without locationTitle the address and coordinates are dropped
    // too, whereas a single coordinate key loses just the coordinate. Lists are refused whole, so
    // one number among the tags makes tags absent. Integer fields judge a real by its value: 1.0
    // is taken as 1, and infinity is rejected. Text is not parsed as a number, so the string 3600
    // gives no duration.
    const Case cases[] = {
        {"address without location title",
         {{"locationAddress", QStringLiteral("x")}, {"locationCoordinates_latitude", 1.0},
          {"locationCoordinates_longitude", 2.0}},
         [](const TemplateProperties &p) { return !p.location; }},
        {"one coordinate key",
         {{"locationTitle", QStringLiteral("Here")}, {"locationCoordinates_latitude", 1.0}},
         [](const TemplateProperties &p) { return p.location && !p.location->coordinate; }},
        {"tags not strings",
         {{"tags", QVariantList{QStringLiteral("a"), qint64(3)}}},
         [](const TemplateProperties &p) { return !p.tags; }},
        {"tags a string", {{"tags", QStringLiteral("a")}}, [](const TemplateProperties &p) { return !p.tags; }},
        {"duration a string",
         {{"duration", QStringLiteral("3600")}},
         [](const TemplateProperties &p) { return !p.duration; }},
        {"title a number", {{"title", qint64(3)}}, [](const TemplateProperties &p) { return !p.title; }},
        {"colour a string", {{"color", QStringLiteral("red")}}, [](const TemplateProperties &p) { return !p.color; }},
        {"start time a colour",
         {{"startTime", codable(std::make_shared<ColorArchive>(km::Color::deviceWhite(0, 1)))}},
         [](const TemplateProperties &p) { return !p.startTime; }},
        {"malformed identifier",
         {{"calendar", QStringLiteral("nonsense")}, {"project", qint64(4)}},
         [](const TemplateProperties &p) { return !p.calendar && !p.project; }},
        {"sensitivity as a real", {{"sensitivity", 1.0}}, [](const TemplateProperties &p) { return p.sensitivity == 1; }},
        {"integer out of range",
         {{"action", std::numeric_limits<double>::infinity()}},
         [](const TemplateProperties &p) { return !p.action; }},
    };
    for (const Case &c : cases) {
        QVariantMap keys = good;
        // Inserting replaces an existing key, so a case may override the good title; the title
        // check below is then skipped.
        for (auto it = c.extra.begin(); it != c.extra.end(); ++it)
            keys.insert(it.key(), it.value());
        const auto p = decodeRaw(keys);
        ASSERT_TRUE(p) << c.name;
        EXPECT_TRUE(c.expected(*p)) << c.name;
        EXPECT_EQ(p->priority, 15) << c.name;
        if (!c.extra.contains(QStringLiteral("title"))) {
            EXPECT_EQ(p->title, QStringLiteral("kept")) << c.name;
        }
    }
}

TEST_F(TemplatePropertiesTest, ClassNamesAliasAndRefusal)
{
    const QVariantMap keys{{"title", QStringLiteral("t")}};
    const auto aliased = decodeRaw(keys, TemplateProperties::kArchiveClassAlias);
    ASSERT_TRUE(aliased);
    EXPECT_EQ(aliased->title, QStringLiteral("t"));
    km::Error error;
    // The name ends in TemplateProperties but is not one the unarchiver accepts, so decoding gives
    // null and the reason is reported through error.
    EXPECT_FALSE(decode(km::KeyedArchiver::archivedData(RawObject(QStringLiteral("Other.TemplateProperties"), keys)),
                        &error));
    EXPECT_EQ(error.code(), km::KeyedUnarchiver::ClassNotAllowedError);
}

TEST_F(TemplatePropertiesTest, QueryAccessorsTreatMinusOneBusyAsAbsent)
{
    TemplateProperties p;
    // Absent fields read as -1 for sensitivity and busy status but as 0 for priority, so a caller
    // cannot tell an absent priority from a stored 0 by this accessor.
    EXPECT_EQ(p.objcSensitivity(), -1);
    EXPECT_EQ(p.objcPriority(), 0);
    EXPECT_EQ(p.objcBusyStatus(), -1);
    EXPECT_FALSE(p.hasBusyStatus());
    EXPECT_EQ(p.locationCoordinates(), TemplateProperties::Coordinate{});
    EXPECT_TRUE(p.locationAddress().isNull());
    // A stored -1 is still a present value: it gets its key in the archive and comes back as -1,
    // yet hasBusyStatus() reports false, just as for an absent field.
    p.busyStatus = -1;
    EXPECT_EQ(rootKeys(km::KeyedArchiver::archivedData(p)), QStringList{"busyStatus"});
    const auto back = roundTrip(p);
    EXPECT_FALSE(back->hasBusyStatus());
    EXPECT_EQ(back->objcBusyStatus(), -1);
    EXPECT_EQ(back->busyStatus, -1);
}

TEST_F(TemplatePropertiesTest, CopyIsIndependentOfItsSource)
{
    TemplateProperties p = everyField();
    const auto copy = p.copy();
    p.title = QStringLiteral("changed");
    // Edits inside the list and the location, not just the replacement of a whole field, would
    // reach the copy if it shared them with its source.
    p.tags->append(QStringLiteral("more"));
    p.location->title = QStringLiteral("elsewhere");
    EXPECT_EQ(copy->title, QStringLiteral("Standup"));
    EXPECT_EQ(copy->tags->size(), 2);
    EXPECT_EQ(copy->locationTitle(), QStringLiteral("Office"));
}

// For all-day values the duration counts days and the end is 23:59:59 on the last one; otherwise
// it counts seconds from the start. Days must follow the calendar: 29 March is an hour short, so
// its midnight plus 86399 seconds would land on 30 March at 00:59:59.
TEST_F(TemplatePropertiesTest, EndTimeAcrossDaylightSavingDay)
{
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    const km::Calendar paris(*km::TimeZone::named(QStringLiteral("Europe/Paris")));
    const auto at = [&paris](int day, int hour, int minute, int second) {
        km::DateComponents c;
        c.year = 2026;
        c.month = 3;
        c.day = day;
        c.hour = hour;
        c.minute = minute;
        c.second = second;
        return *paris.dateFromComponents(c);
    };
    // 29 March 2026 has 23 hours in Paris.
    const km::Date start(at(29, 10, 0, 0));
    struct Case {
        std::optional<bool> allDay;
        std::optional<double> duration;
        double end;
    };
    // Fractions of a day are cut off and one day is the least: 0, 0.5 and 1.99 end on the 29th,
    // and 3 ends on 29 + 2 = 31. An absent allDay counts as timed, so 5400 seconds lead from 10:00
    // to 11:30. An all-day duration that is missing, not a number, infinite or as large as 1e300
    // gives back the start unchanged.
    const Case cases[] = {
        {true, 0, at(29, 23, 59, 59)},
        {true, 0.5, at(29, 23, 59, 59)},
        {true, 1, at(29, 23, 59, 59)},
        {true, 1.99, at(29, 23, 59, 59)},
        {true, 3, at(31, 23, 59, 59)},
        {false, 5400, at(29, 11, 30, 0)},
        {std::nullopt, 5400, at(29, 11, 30, 0)},
        {false, 1, at(29, 10, 0, 1)},
        {true, std::nullopt, start.seconds()},
        {true, std::numeric_limits<double>::quiet_NaN(), start.seconds()},
        {true, std::numeric_limits<double>::infinity(), start.seconds()},
        {true, 1e300, start.seconds()},
    };
    for (const Case &c : cases) {
        TemplateProperties p;
        p.allDay = c.allDay;
        p.duration = c.duration;
        EXPECT_EQ(p.calculatedEndTimeFor(start).seconds(), c.end)
            << (c.allDay ? int(*c.allDay) : -1) << " " << (c.duration ? *c.duration : -1);
    }
}

} // namespace
} // namespace km::model::test
