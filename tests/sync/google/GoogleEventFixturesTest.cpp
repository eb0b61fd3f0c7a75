// Google event resources from fixtures/incoming-*.json into the store through the real record
// lookups of a Google Calendar account. Each file: "calendar" (the list entry), "account" (the
// snapshot's values), "serverTimeDifferential", "steps" (events in order, local edits, replays of
// parked exceptions) and "expect": per event id, the store fields that must hold afterwards.
#include "GoogleEventDump.h"

#include "model/KMCalEvent.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/TimeZonePin.h"
#include "sync/google/GoogleDates.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace km::google::test;

namespace google_event_fixtures_test {

// Runs every incoming-*.json file of the fixtures directory as a test of its own. The test loads
// the calendar and account values into the host, then carries out the steps in order, either
// passing an event to the transformer or editing the store directly, and saves after each one.
// Only when all steps are done are the stored events dumped and compared with the fixture's
// expectations through expectSubset(). Records are found by a uid made of the calendar's id, a
// slash and the event's id, so each place that builds one must use the same form.
QString fixturesDir() { return QStringLiteral(KM_GOOGLE_FIXTURES_DIR); }

// The parameter is a bare file name; the test body joins it to fixturesDir().
class GoogleEventFixturesTest : public GoogleEventStoreTest, public ::testing::WithParamInterface<std::string> {};

// Every key of expected holds in actual; arrays compare element by element the same way.
void expectSubset(const QJsonValue &expected, const QJsonValue &actual, const std::string &path)
{
    // Keys that only the actual object has are ignored. A key missing there arrives as undefined
    // and fails against a plain value, while an empty expected object checks nothing.
    if (expected.isObject()) {
        const QJsonObject e = expected.toObject();
        const QJsonObject a = actual.toObject();
        for (auto it = e.begin(); it != e.end(); ++it)
            expectSubset(it.value(), a.value(it.key()), path + "." + it.key().toStdString());
    } else if (expected.isArray()) {
        const QJsonArray e = expected.toArray(), a = actual.toArray();
        // Arrays must match in length as well. The assertion leaves only this call, which keeps
        // the loop below within bounds while the caller goes on to its other keys. An empty
        // expected array also accepts a missing field, since toArray() turns that into an empty
        // array.
        ASSERT_EQ(e.size(), a.size()) << path << ": " << QJsonDocument(actual.toArray()).toJson().toStdString();
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSubset(e[i], a[i], path + "[" + std::to_string(i) + "]");
    } else if (expected.isNull()) {
        // A null in the fixture means that the field is unset, whether the dump writes null or
        // omits the key.
        EXPECT_TRUE(actual.isNull() || actual.isUndefined()) << path << " = " << QJsonDocument(QJsonArray{actual}).toJson().toStdString();
    } else {
        // Values compare by JSON type too, so the string "1" doesn't equal the number 1. The array
        // around the value is only for the message, as QJsonDocument can't hold a bare value.
        EXPECT_EQ(expected, actual) << path << " = " << QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST_P(GoogleEventFixturesTest, StoreFieldsAfterTheSteps)
{
    // Lives until the end of the test, so it covers the steps and the final dump alike.
    km::test::TimeZonePin pin(QStringLiteral("Europe/Paris"));
    QFile file(fixturesDir() + QLatin1Char('/') + QString::fromStdString(GetParam()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject fixture = QJsonDocument::fromJson(file.readAll(), &error).object();
    // Has to stop here: a file that fails to parse gives an empty object, with no steps and no
    // expectations, and the test would pass without checking anything.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    SCOPED_TRACE(fixture.value(QLatin1StringView("case")).toString().toStdString());

    const QJsonObject calendar = fixture.value(QLatin1StringView("calendar")).toObject();
    host.accountValues = fixture.value(QLatin1StringView("account")).toObject().toVariantMap();
    host.differential = fixture.value(QLatin1StringView("serverTimeDifferential")).toDouble();
    const QString calendarID = calendar.value(QLatin1StringView("id")).toString();

    int index = 0;
    for (const QJsonValue &stepValue : fixture.value(QLatin1StringView("steps")).toArray()) {
        const QJsonObject step = stepValue.toObject();
        SCOPED_TRACE("step " + std::to_string(index++));
        KMCalEvent *result = nullptr;
        bool ran = false;
        // Each step does one thing. The first matching key wins, so a step with "event" ignores
        // any of the other kinds beside it.
        if (step.contains(QLatin1StringView("event"))) {
            result = transformer.transformIncomingEvent(step.value(QLatin1StringView("event")).toObject(), calendar,
                                                        localCalendar(), store());
            ran = true;
        } else if (step.value(QLatin1StringView("replayParked")).toBool()) {
            // The list is emptied before the replay because the transformer may park the same
            // exception again. A "parked" count of 1 after the replay then means newly parked, not
            // left over.
            const QList<QJsonObject> parked = std::exchange(host.parked, {});
            ASSERT_EQ(parked.size(), 1);
            result = transformer.transformIncomingEvent(parked.first(), calendar, localCalendar(), store());
            ran = true;
        } else if (const QJsonObject local = step.value(QLatin1StringView("local")).toObject(); !local.isEmpty()) {
            // Builds an event straight in the store, without the transformer, to stand for one
            // that exists before Google's copy comes in. Numbers the fixture leaves out become 0.
            auto *event = dynamic_cast<KMCalEvent *>(
                KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QStringLiteral("KMCalEvent")));
            event->setToOne(u"calendar", localCalendar());
            event->setToOne(u"rootItem", event);
            event->setSensitivity(local.value(QLatin1StringView("sensitivity")).toInt());
            event->setBusyStatus(local.value(QLatin1StringView("busyStatus")).toInt());
            event->setEventStatus(local.value(QLatin1StringView("eventStatus")).toInt());
            // Ties the event to its Google id, so that later steps and the final dump can find it:
            // calendar "c1" and id "e1" give "c1/e1".
            host.setUIDForObject(calendarID + QLatin1Char('/') + local.value(QLatin1StringView("id")).toString(), event, store());
        } else if (const QJsonObject change = step.value(QLatin1StringView("localChange")).toObject(); !change.isEmpty()) {
            const QString uid = calendarID + QLatin1Char('/') + change.value(QLatin1StringView("id")).toString();
            // The event must already be known from an earlier step, as the edit goes through its
            // sync record.
            km::ostore::ManagedObject *record = host.syncInfoObjectForUID(uid, QString(), store());
            ASSERT_TRUE(record);
            auto *event = dynamic_cast<KMCalEvent *>(record->toOne(u"sourceObject"));
            ASSERT_TRUE(event);
            event->setTitle(change.value(QLatin1StringView("title")).toString());
            // The modification time comes from the fixture and not from a clock, so a file can
            // place the local edit before or after the time of the next incoming event.
            record->setValue(u"lastModified", QVariant::fromValue(*km::google::dateFromRFC3339(
                                                  change.value(QLatin1StringView("lastModified")).toString())));
        }
        // Local edits have no transformer result, so "returns" and "parked" are checked only for
        // the steps that called it.
        if (ran) {
            // Without "returns" the last branch applies: the step must give an event that isn't an
            // exception.
            const QString returns = step.value(QLatin1StringView("returns")).toString();
            if (returns == QLatin1StringView("none"))
                EXPECT_EQ(result, nullptr);
            else if (returns == QLatin1StringView("exception"))
                EXPECT_TRUE(result && result->isKindOfEntity(u"KMCalEventException"));
            else
                EXPECT_TRUE(result && !result->isKindOfEntity(u"KMCalEventException"));
            if (step.contains(QLatin1StringView("parked"))) {
                // The count is a running total over the steps, since only a replay empties the
                // list.
                EXPECT_EQ(host.parked.size(), step.value(QLatin1StringView("parked")).toInt());
            }
        }
        // Saving after every step lets the next one work on stored state, as successive syncs
        // would. A true result means that the save failed.
        ASSERT_FALSE(store()->saveChanges());
    }

    const QJsonObject expect = fixture.value(QLatin1StringView("expect")).toObject();
    for (auto it = expect.begin(); it != expect.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        // Expectations are keyed by the bare event id, so the calendar's prefix is added here.
        const QJsonObject dumped = dumpStoredEvent(calendarID + QLatin1Char('/') + it.key());
        expectSubset(it.value(), dumped, it.key().toStdString());
    }
}

// The directory is read when the tests are registered, so a new incoming-*.json file becomes a
// test without any change here.
INSTANTIATE_TEST_SUITE_P(Incoming, GoogleEventFixturesTest, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const QString &name :
                                  QDir(fixturesDir()).entryList({QStringLiteral("incoming-*.json")}, QDir::Files, QDir::Name))
                                 names.push_back(name.toStdString());
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: incoming-all-day.json becomes incoming_all_day. Names must
                             // also stay unique, so two files may not differ only in a dash
                             // against an underscore.
                             QString name = QString::fromStdString(info.param);
                             name.remove(QStringLiteral(".json"));
                             name.replace(u'-', u'_');
                             return name.toStdString();
                         });

} // namespace google_event_fixtures_test
