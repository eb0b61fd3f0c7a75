// Stored forms of colours, zones and date components, and what foreign stored bytes read as.
#include "ModelTestSupport.h"

#include "model/ArchivedValueTransformer.h"
#include "model/ColorArchive.h"
#include "model/KMCalFCPriority.h"
#include "model/KMDataModel.h"
#include "model/TimeZoneArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/objectstore/ValueTransformer.h"
#include "settings/Color.h"
#include "support/ModelStoreTest.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace km::ostore;

namespace {

// Checks that values sent through the registered value transformers come back equal, and that
// bytes they cannot read come back as an invalid QVariant. A test fetches a transformer by its
// KMDataModel name, calls transform() for the stored bytes and reverseTransform() for the value,
// and compares the two ends. ForeignZone plays another writer: it archives under the time zone
// class name with a name and definition the test chooses. One test goes through the store itself,
// overwriting a column with SQLite while the store is closed and then loading the object again.
class TransformerTest : public km::test::ModelStoreTest {};

// An archived zone as another program could write it, with any name.
class ForeignZone : public km::Codable {
public:
    explicit ForeignZone(QString name, QByteArray definition = {}) : m_name(std::move(name)), m_definition(std::move(definition)) {}
    // The class name is the real archive's, so the decoder meets these bytes as a zone and has to
    // judge them by their contents.
    QString archiveClassName() const override { return TimeZoneArchive::kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        coder.encodeString(m_name, QStringLiteral("NS.name"));
        // A null definition leaves the key out altogether, the form of a zone stored by name
        // alone. An empty but non-null array would still be written.
        if (!m_definition.isNull())
            coder.encodeData(m_definition, QStringLiteral("KM.definition"));
    }

private:
    QString m_name;
    QByteArray m_definition;
};

TEST_F(TransformerTest, ColoursOfEverySpaceRoundTrip)
{
    using km::Color;
    // The two named colours carry the same numbers and differ only in their name, so a comparison
    // or lookup that went by components would mix them up.
    const Color colors[] = {
        Color::calibratedRGB(0.1, 0.2, 0.3, 0.4),
        Color::deviceRGB(1, 0.5, 0),
        Color::calibratedWhite(0.25, 0.5),
        Color::deviceWhite(1),
        Color::cmyk(0.1, 0.2, 0.3, 0.4, 0.9),
        Color::lab(50, 10, -20),
        Color::named(QStringLiteral("System"), QStringLiteral("controlAccentColor"), 0, 0.4, 1),
        Color::named(QStringLiteral("System"), QStringLiteral("linkColor"), 0, 0.4, 1),   // same components
        Color::clearColor(),
    };
    const auto t = ValueTransformerRegistry::get(KMDataModel::kColorTransformer);
    ASSERT_TRUE(t);
    for (const Color &c : colors) {
        const auto bytes = t->transform(QVariant::fromValue(c));
        ASSERT_TRUE(bytes) << qPrintable(c.colorSpaceString());
        const QVariant back = t->reverseTransform(*bytes, {});
        // The type is checked first because value<Color>() would turn a foreign type into a
        // default colour instead of failing.
        ASSERT_EQ(back.metaType(), QMetaType::fromType<Color>());
        EXPECT_EQ(back.value<Color>(), c) << qPrintable(c.colorSpaceString());
    }
    // Stored again while the thread keeps its recent archives: each colour still gets its own.
    for (int round = 0; round < 2; ++round)
        for (const Color &c : colors) {
            km::Error error;
            // The expected bytes are archived directly, past the transformer. A remembered archive
            // handed to the wrong colour, such as controlAccentColor's bytes for linkColor, would
            // differ here.
            EXPECT_EQ(t->transform(QVariant::fromValue(c)), km::KeyedArchiver::archivedData(ColorArchive(c), &error))
                << qPrintable(c.colorSpaceString() + c.colorName());
        }
}

// Zones of a file's own VTIMEZONE are stored with their definition: a process that never read
// the file rebuilds them from the stored bytes alone.
TEST_F(TransformerTest, ZonesOfAFilesVTimeZoneAreRebuiltFromTheStoredBytes)
{
    const auto t = ValueTransformerRegistry::get(KMDataModel::kTimeZoneTransformer);
    // Archives a zone of any name and definition and reads it back through the transformer, so the
    // tests below see what stored bytes alone can give.
    auto read = [&](const QString &name, const QByteArray &definition) {
        return t->reverseTransform(km::KeyedArchiver::archivedData(ForeignZone(name, definition)), {});
    };
    // Noon UTC of a day in seconds of km::Date, which counts from another epoch than Unix time;
    // kUnixOffset is the distance between the two.
    auto at = [](int y, int m, int d) { return double(QDateTime(QDate(y, m, d), QTime(12, 0), Qt::UTC).toSecsSinceEpoch()) - km::Date::kUnixOffset; };
    // A zone of listed changes this process has not made: EST until 2020-03-08, EDT to 2020-11-01,
    // then the US rule from 2021-03-14 on.
    const QByteArray rule = "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00";
    // The first offset line holds until the first change; the later ones start with the time of
    // their change. The rule starts at 02:00 local time on 2021-03-14: noon less 43200 is midnight
    // UTC, and 25200 more is 07:00 UTC, which is 02:00 at five hours (18000 seconds) behind.
    const QByteArray listed = "changes\n-18000 -18000 EST\n" + QByteArray::number(qint64(at(2020, 3, 8)))
                              + " -14400 -18000 EDT\n" + QByteArray::number(qint64(at(2020, 11, 1))) + " -18000 -18000 EST\n"
                              + "rule " + QByteArray::number(qint64(at(2021, 3, 14)) - 43200 + 25200) + ' ' + rule + '\n';
    // The name is made from the definition: the first 16 hex digits of its SHA-1. Any change to
    // the definition text therefore calls for another name.
    const QString listedName = QStringLiteral("KMZone/") + QString::fromLatin1(QCryptographicHash::hash(listed, QCryptographicHash::Sha1).toHex().left(16));
    const QVariant zone = read(listedName, listed);
    ASSERT_TRUE(zone.canConvert<km::TimeZone>());
    const km::TimeZone z = zone.value<km::TimeZone>();
    EXPECT_EQ(z.name(), listedName);
    EXPECT_EQ(z.secondsFromGMT(at(2019, 7, 1)), -18000); // no daylight time before the listed change
    EXPECT_EQ(z.secondsFromGMT(at(2020, 7, 1)), -14400);
    EXPECT_EQ(z.abbreviation(at(2020, 7, 1)), QStringLiteral("EDT"));
    EXPECT_EQ(z.secondsFromGMT(at(2020, 12, 1)), -18000);
    // Past the last listed change the rule decides. The first of July lies between the second
    // Sunday of March (M3.2.0) and the first Sunday of November (M11.1.0), so daylight time holds,
    // in 2600 as in 2021.
    for (int year : {2021, 2030, 2100, 2600})
        EXPECT_EQ(z.secondsFromGMT(at(year, 7, 1)), -14400) << year;
    EXPECT_EQ(z.secondsFromGMT(at(2600, 1, 1)), -18000);
    // The zone's own bytes hold its definition and read back as the same zone.
    const auto bytes = t->transform(zone);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->contains(listed.left(20)));
    EXPECT_EQ(t->reverseTransform(*bytes, {}).value<km::TimeZone>(), z);
    // A zone of one rule, also as stored before by its rule alone.
    for (const QByteArray &definition : {QByteArray("rule " + rule + '\n'), QByteArray()}) {
        const QVariant r = read(QString::fromLatin1(rule), definition);
        ASSERT_TRUE(r.canConvert<km::TimeZone>()) << definition.constData();
        EXPECT_EQ(r.value<km::TimeZone>().secondsFromGMT(at(2027, 7, 1)), -14400);
        EXPECT_EQ(r.value<km::TimeZone>().abbreviation(at(2027, 1, 1)), QStringLiteral("EST"));
    }
    // Damaged definitions read as nil: another name, offsets past 18 hours, changes out of order,
    // a rule of another form, a name where a rule belongs.
    QByteArray wide = listed, unordered = listed, otherRule = listed;
    wide.replace("-14400 -18000 EDT", "-99999 -18000 EDT");
    unordered.replace(QByteArray::number(qint64(at(2020, 11, 1))), QByteArray::number(qint64(at(2019, 11, 1))));
    otherRule.replace(rule, "EST5EDT,J60/2,J300/2");
    // In the path case the name and the rule are the same text, as in the accepted one-rule zone
    // above, so their agreement is not enough to be read.
    const struct {
        const char *name;
        QString zoneName;
        QByteArray definition;
    } damaged[] = {
        {"another name", QStringLiteral("KMZone/0000000000000000"), listed},
        {"a wide offset", listedName, wide},
        {"changes out of order", listedName, unordered},
        {"a rule of another form", listedName, otherRule},
        {"a path for a rule", QStringLiteral("../../etc/passwd"), "rule ../../etc/passwd\n"},
        {"no end of line", listedName, listed.chopped(1)},
    };
    for (const auto &c : damaged)
        EXPECT_FALSE(read(c.zoneName, c.definition).isValid()) << c.name;
}

TEST_F(TransformerTest, ForeignOrBrokenArchivesReadAsNil)
{
    const auto zoneBytes =
        ValueTransformerRegistry::get(KMDataModel::kTimeZoneTransformer)
            ->transform(QVariant::fromValue(*km::TimeZone::named(QStringLiteral("America/New_York"))));
    ASSERT_TRUE(zoneBytes);
    const QByteArray unknownZone =
        km::KeyedArchiver::archivedData(ForeignZone(QStringLiteral("Nowhere/Land")));
    // The counterpart of the unknown zone: the same writer with a known name does read back, so
    // the refusal below comes from the name and not from how ForeignZone archives.
    const QByteArray knownZone = km::KeyedArchiver::archivedData(ForeignZone(QStringLiteral("Europe/Paris")));
    ASSERT_EQ(ValueTransformerRegistry::get(KMDataModel::kTimeZoneTransformer)
                  ->reverseTransform(knownZone, {})
                  .value<km::TimeZone>(),
              *km::TimeZone::named(QStringLiteral("Europe/Paris")));
    const QByteArray dictionary = km::KeyedArchiver::archivedData(QVariantMap{{QStringLiteral("k"), 1}});
    struct Case {
        const char *name;
        QString transformer;
        QByteArray bytes;
    } cases[] = {
        {"a zone where a colour belongs", KMDataModel::kColorTransformer, *zoneBytes},
        {"a dictionary where a zone belongs", KMDataModel::kTimeZoneTransformer, dictionary},
        {"an unknown zone name", KMDataModel::kTimeZoneTransformer, unknownZone},
        {"not an archive", KMDataModel::kDateComponentsTransformer, QByteArray("garbage")},
        {"truncated", KMDataModel::kColorTransformer, zoneBytes->left(5)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(ValueTransformerRegistry::get(c.transformer)->reverseTransform(c.bytes, {}).isValid())
            << c.name;
    // Values of the wrong kind are not stored under a named transformer.
    EXPECT_FALSE(
        ValueTransformerRegistry::get(KMDataModel::kColorTransformer)->transform(QStringLiteral("red")));
    EXPECT_FALSE(
        ValueTransformerRegistry::get(KMDataModel::kFCPriorityTransformer)->transform(QStringLiteral("Aé")));
    EXPECT_EQ(ValueTransformerRegistry::get(KMDataModel::kFCPriorityTransformer)
                  ->reverseTransform("B2", {})
                  .value<KMCalFCPriority>()
                  .priorityString(),
              QStringLiteral("B2"));
    // Bytes that hold no notification read as nil.
    EXPECT_FALSE(ValueTransformerRegistry::get(KMDataModel::kLocalNotificationTransformer)
                     ->reverseTransform("\x01\x02", {})
                     .isValid());
}

TEST_F(TransformerTest, AForeignArchiveInTheStoreReadsAsNilAndTheRestLoads)
{
    ObjectRef<> e = insert(QStringLiteral("KMCalEvent"));
    e->setValue(u"title", QStringLiteral("Kept"));
    e->setValue(u"itemColor", QVariant::fromValue(km::Color::deviceRGB(1, 0, 0)));
    save();
    const ObjectID id = e->objectID();
    // The reference is dropped before the store closes; the ID is enough to find the event again
    // after reopening.
    e = nullptr;
    close();

    // The other program stored a zone where a colour belongs.
    const QByteArray zone = km::KeyedArchiver::archivedData(
        TimeZoneArchive(*km::TimeZone::named(QStringLiteral("Europe/Paris"))));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // There is no WHERE clause, so the zone goes into every KMCalEvent row; the test inserted one.
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE KMCalEvent SET itemColor = ?", -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the bytes.
    sqlite3_bind_blob(st, 1, zone.constData(), int(zone.size()), SQLITE_TRANSIENT);
    // EXPECT and not ASSERT, so that a failed step still reaches the finalize and close below. The
    // statement goes first, as sqlite3_close refuses while one is open.
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);

    open();
    const ObjectRef<> back = refetch(id);
    ASSERT_TRUE(back);
    // The title shows that the row itself loaded: one unreadable column costs its own value and
    // not the object.
    EXPECT_EQ(back->value(u"title").toString(), QStringLiteral("Kept"));
    EXPECT_FALSE(back->value(u"itemColor").isValid());
}

TEST_F(TransformerTest, DateComponentsKeepOnlyTheirSetFields)
{
    km::DateComponents c;
    c.year = 2026;
    c.month = 2;
    // Zero is a real hour, midnight, and must not be taken for a field that was left unset.
    c.hour = 0;
    c.timeZone = km::TimeZone::named(QStringLiteral("Pacific/Apia"));
    const auto t = ValueTransformerRegistry::get(KMDataModel::kDateComponentsTransformer);
    const QVariant back = t->reverseTransform(*t->transform(QVariant::fromValue(c)), {});
    ASSERT_EQ(back.metaType(), QMetaType::fromType<km::DateComponents>());
    const km::DateComponents b = back.value<km::DateComponents>();
    EXPECT_TRUE(km::model::test::sameComponents(b, c));
    // The day was never given a value, so it has to come back unset and not as a number.
    EXPECT_FALSE(km::DateComponents::isSet(b.day));
    EXPECT_EQ(b.hour, 0);
}

} // namespace
