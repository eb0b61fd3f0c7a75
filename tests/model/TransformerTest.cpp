// Stored forms of colours, zones and date components, and what foreign stored bytes read as.
#include "ModelTestSupport.h"

#include "model/ArchivedValueTransformer.h"
#include "model/KMCalFCPriority.h"
#include "model/KMDataModel.h"
#include "model/TimeZoneArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/objectstore/ValueTransformer.h"
#include "settings/Color.h"
#include "support/ModelStoreTest.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace km::ostore;

namespace {

class TransformerTest : public km::test::ModelStoreTest {};

// An archived zone as another program could write it, with any name.
class ForeignZone : public km::Codable {
public:
    explicit ForeignZone(QString name) : m_name(std::move(name)) {}
    QString archiveClassName() const override { return TimeZoneArchive::kArchiveClassName; }
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        coder.encodeString(m_name, QStringLiteral("NS.name"));
    }

private:
    QString m_name;
};

TEST_F(TransformerTest, ColoursOfEverySpaceRoundTrip)
{
    using km::Color;
    const Color colors[] = {
        Color::calibratedRGB(0.1, 0.2, 0.3, 0.4),
        Color::deviceRGB(1, 0.5, 0),
        Color::calibratedWhite(0.25, 0.5),
        Color::deviceWhite(1),
        Color::cmyk(0.1, 0.2, 0.3, 0.4, 0.9),
        Color::lab(50, 10, -20),
        Color::named(QStringLiteral("System"), QStringLiteral("controlAccentColor"), 0, 0.4, 1),
        Color::clearColor(),
    };
    const auto t = ValueTransformerRegistry::get(KMDataModel::kColorTransformer);
    ASSERT_TRUE(t);
    for (const Color &c : colors) {
        const auto bytes = t->transform(QVariant::fromValue(c));
        ASSERT_TRUE(bytes) << qPrintable(c.colorSpaceString());
        const QVariant back = t->reverseTransform(*bytes, {});
        ASSERT_EQ(back.metaType(), QMetaType::fromType<Color>());
        EXPECT_EQ(back.value<Color>(), c) << qPrintable(c.colorSpaceString());
    }
}

TEST_F(TransformerTest, ForeignOrBrokenArchivesReadAsNil)
{
    const auto zoneBytes =
        ValueTransformerRegistry::get(KMDataModel::kTimeZoneTransformer)
            ->transform(QVariant::fromValue(*km::TimeZone::named(QStringLiteral("America/New_York"))));
    ASSERT_TRUE(zoneBytes);
    const QByteArray unknownZone =
        km::KeyedArchiver::archivedData(ForeignZone(QStringLiteral("Nowhere/Land")));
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
    e = nullptr;
    close();

    // The other program stored a zone where a colour belongs.
    const QByteArray zone = km::KeyedArchiver::archivedData(
        TimeZoneArchive(*km::TimeZone::named(QStringLiteral("Europe/Paris"))));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(storePath).constData(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE KMCalEvent SET itemColor = ?", -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_bind_blob(st, 1, zone.constData(), int(zone.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);

    open();
    const ObjectRef<> back = refetch(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->value(u"title").toString(), QStringLiteral("Kept"));
    EXPECT_FALSE(back->value(u"itemColor").isValid());
}

TEST_F(TransformerTest, DateComponentsKeepOnlyTheirSetFields)
{
    km::DateComponents c;
    c.year = 2026;
    c.month = 2;
    c.hour = 0;
    c.timeZone = km::TimeZone::named(QStringLiteral("Pacific/Apia"));
    const auto t = ValueTransformerRegistry::get(KMDataModel::kDateComponentsTransformer);
    const QVariant back = t->reverseTransform(*t->transform(QVariant::fromValue(c)), {});
    ASSERT_EQ(back.metaType(), QMetaType::fromType<km::DateComponents>());
    const km::DateComponents b = back.value<km::DateComponents>();
    EXPECT_TRUE(km::model::test::sameComponents(b, c));
    EXPECT_FALSE(km::DateComponents::isSet(b.day));
    EXPECT_EQ(b.hour, 0);
}

} // namespace
