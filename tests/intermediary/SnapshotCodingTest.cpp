/*
 * Archives snapshot objects and reads them back, then checks that damaged or disallowed archives
 * are refused. The round-trip test sends one object of each of seven kinds through the archiver
 * and compares class, equality and the bytes of a second archive. The refusal test starts from
 * valid rule and tag archives and alters the bytes, the allow-list or the limits, using renamed()
 * to swap class names inside the encoded data.
 */
#include "intermediary/BXAlarm.h"
#include "intermediary/BXAttendee.h"
#include "intermediary/BXBeacon.h"
#include "intermediary/BXCalendar.h"
#include "intermediary/BXLocationBookmark.h"
#include "intermediary/BXRecurrenceRule.h"
#include "intermediary/BXTag.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

namespace {

const QStringList kAllClasses = {
    BXAlarm::kArchiveClassName,    BXAttendee::kArchiveClassName,       BXBeacon::kArchiveClassName,
    BXCalendar::kArchiveClassName, BXLocation::kArchiveClassName,       BXLocationBookmark::kArchiveClassName,
    BXTag::kArchiveClassName,      BXRecurrenceRule::kArchiveClassName, BXNthWeekDay::kArchiveClassName,
};

// Every second month on the last weekday 3, four times. The rule holds a nested weekday object,
// which the depth limit and the renaming in the refusal test need.
std::shared_ptr<BXRecurrenceRule> monthlyRule()
{
    auto rule = BXIntermediaryObject::init<BXRecurrenceRule>();
    rule->businessLogic().setMonthlyRecurrenceWithIntervalForDayOfTheWeekForWeekOfTheMonthEnd(
        2, 3, -1, KMCalRecurrenceEnd::initWithOccurrenceCount(4));
    rule->setCreationTimeZone(km::TimeZone::named(QStringLiteral("Pacific/Apia")));
    return rule;
}

TEST(SnapshotCodingTest, EveryClassRoundTrips)
{
    auto alarm = BXIntermediaryObject::init<BXAlarm>();
    // The half second shows that fractions survive: a date cut to whole seconds would change the
    // bytes of the second archive.
    alarm->setAbsoluteTriggerDate(km::Date(700000000.5));
    alarm->setAction(1);
    alarm->setEmail(QStringLiteral("me@example.org"));
    auto attendee = BXAttendee::initWithName(QStringLiteral("Ada"), QStringLiteral("mailto:ada@x.test"),
                                             QStringLiteral("ada@x.test"), true, 2);
    attendee->setIsOrganizer(true);
    auto beacon = BXIntermediaryObject::init<BXBeacon>();
    beacon->setBeaconMajor(12);
    beacon->setProximityUUID(QStringLiteral("F7826DA6"));
    // This title is lost on decoding, yet the beacon must still pass isEqual and the byte
    // comparison below, so neither may depend on it.
    beacon->setTitle(QStringLiteral("Desk"));
    auto calendar = BXIntermediaryObject::init<BXCalendar>();
    calendar->setTitle(QStringLiteral("Home"));
    calendar->setColor(km::Color::deviceRGB(0.1, 0.2, 0.3));
    calendar->setTimeZone(km::TimeZone::named(QStringLiteral("Australia/Lord_Howe")));
    calendar->setInternalID(1);
    calendar->setType(QStringLiteral("CalCalendarTypeInternal"));
    auto bookmark = BXIntermediaryObject::init<BXLocationBookmark>();
    bookmark->setTitle(QStringLiteral("Office"));
    bookmark->setLatitude(48.5);
    // 100.5 has an exact float representation, so no rounding enters the comparison.
    bookmark->setLocationNotificationRadius(100.5f);
    auto tag = BXTag::initWithTitle(QStringLiteral("Work"));
    tag->setIcon(QStringLiteral("W"));

    const std::vector<BXIntermediaryObjectPtr> objects = {alarm, attendee, beacon, calendar, bookmark, tag, monthlyRule()};
    for (const BXIntermediaryObjectPtr &o : objects) {
        SCOPED_TRACE(o->archiveClassName().toStdString());
        const QByteArray bytes = km::KeyedArchiver::archivedData(*o);
        ASSERT_FALSE(bytes.isEmpty());
        // The full list is allowed for every object, so the class of the result has to come from
        // the archive; the next checks confirm it.
        const BXIntermediaryObjectPtr decoded = BXIntermediaryObject::unarchivedSnapshot(bytes, kAllClasses);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->archiveClassName(), o->archiveClassName());
        EXPECT_TRUE(decoded->isEqual(*o));
        EXPECT_FALSE(decoded->relationshipsAreFaulted());
        // Every coded field came back: the decoded object archives to the same bytes.
        EXPECT_EQ(km::KeyedArchiver::archivedData(*decoded), bytes);
    }
    // The title is not archived.
    auto decodedBeacon = std::dynamic_pointer_cast<BXBeacon>(
        BXIntermediaryObject::unarchivedSnapshot(km::KeyedArchiver::archivedData(*beacon), kAllClasses));
    // The decoded beacon shows a default title instead of "Desk", while the major value set above
    // does come back.
    EXPECT_EQ(decodedBeacon->title(), QStringLiteral("New Beacon"));
    EXPECT_EQ(decodedBeacon->beaconMajor(), 12);
}

// The archive with every nested object of class `from` renamed `to`.
QByteArray renamed(const QByteArray &bytes, const QString &from, const QString &to)
{
    // A std::function, because the lambda calls itself by name. It builds new containers on the
    // way back up and leaves the input as it was.
    std::function<QCborValue(const QCborValue &)> walk = [&](const QCborValue &v) -> QCborValue {
        // The tag number is kept and only the value inside it is walked.
        if (v.isTag())
            return QCborValue(v.tag(), walk(v.taggedValue()));
        if (v.isArray()) {
            QCborArray a;
            for (const QCborValue &e : v.toArray())
                a.append(walk(e));
            return a;
        }
        if (v.isMap()) {
            QCborMap m;
            const QCborMap source = v.toMap();
            for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
                // Both key and value must match, so a title that happens to equal the class name
                // stays as it is. Keys that are not strings read as empty here and never match.
                const bool rename = it.key().toString() == QLatin1String("$c") && it.value().toString() == from;
                m.insert(it.key(), rename ? QCborValue(to) : walk(it.value()));
            }
            return m;
        }
        return v;
    };
    // The walk starts at the outermost value, so the root object is renamed too if it has the
    // class. Without a match the same content is encoded again.
    return walk(QCborValue::fromCbor(bytes)).toCbor();
}

TEST(SnapshotCodingTest, RefusedArchivesAreNil)
{
    // The round-trip test decodes an equal rule with the same allow-list and default limits, so in
    // the oversized and too deep cases the refusal comes from the limits.
    const QByteArray rule = km::KeyedArchiver::archivedData(*monthlyRule());
    const QByteArray tag = km::KeyedArchiver::archivedData(*BXTag::initWithTitle(QStringLiteral("T")));
    // Relies on the rule's archive being longer than 64 bytes.
    km::KeyedCoderLimits tiny;
    tiny.maximumBytes = 64;
    km::KeyedCoderLimits shallow;
    shallow.maximumDepth = 2;
    struct Case {
        const char *name;
        QByteArray bytes;
        QStringList allowed;
        km::KeyedCoderLimits limits;
    } const cases[] = {
        {"class outside the allow-list", tag, {BXAlarm::kArchiveClassName}, {}},
        {"foreign class name", renamed(tag, BXTag::kArchiveClassName, QStringLiteral("NSTask")), kAllClasses, {}},
        {"truncated", rule.left(rule.size() / 2), kAllClasses, {}},
        {"oversized", rule, kAllClasses, tiny},
        {"too deep", rule, kAllClasses, shallow},
        {"not an archive", QByteArray("\x01\x02\x03", 3), kAllClasses, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so an error left by an earlier case cannot satisfy the check
        // for this one.
        km::Error error;
        // Refusal has two parts, a null result and a filled error. EXPECT lets the remaining cases
        // run after a failure.
        EXPECT_FALSE(BXIntermediaryObject::unarchivedSnapshot(c.bytes, c.allowed, &error, c.limits));
        EXPECT_FALSE(error.isNull());
    }

    // A tag where the rule keeps its nth weekdays refuses the archive, though tags are allowed at the root.
    EXPECT_FALSE(BXIntermediaryObject::unarchivedSnapshot(
        renamed(rule, BXNthWeekDay::kArchiveClassName, BXTag::kArchiveClassName), kAllClasses));
}

} // namespace
