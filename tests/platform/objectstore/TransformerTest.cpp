/*
 * Checks how property lists and archived objects are written to transformable attributes and read
 * back, first through a whole store and then by calling the transformer directly. The store tests
 * save one Box through a Context, look at or overwrite its column with plain SQLite, and read the
 * row again through a new Context on the same Coordinator. They rely on SetUp having registered
 * the TestShape decoder and on the table holding a single row. The last two tests open no
 * database: they pass lookalike values and repeated archives through one DefaultValueTransformer
 * and compare the results with those of the archiver and the plain decoder.
 */
#include "StoreTestSupport.h"

#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <QPoint>
#include <cmath>
#include <cstring>

using namespace km::ostore;
using namespace km::ostore::test;

namespace transformer_test {

// A small archived class, allowed only where the model names it.
class TestShape : public km::Codable {
public:
    QString name;
    qint64 sides = 0;
    QString archiveClassName() const override { return QStringLiteral("TestShape"); }
    // The keys "name" and "sides" must match those the decoder registered in SetUp asks for, since
    // that is how the fields are found again.
    void encodeWithCoder(km::KeyedArchiver &coder) const override
    {
        coder.encodeString(name, QStringLiteral("name"));
        coder.encodeInt64(sides, QStringLiteral("sides"));
    }
};

// The three attributes differ in what they let in: "plist" names no classes, "shape" names only
// TestShape, and "names" names arrays and strings. The refusal cases below depend on these
// differences. The result can be null if the JSON is rejected, which SetUp checks.
std::shared_ptr<const Model> boxModel()
{
    static auto m = Model::fromJson(R"({"version":"Box 1","entities":[{"name":"Box","attributes":[
        {"name":"plist","type":"transformable"},
        {"name":"shape","type":"transformable","allowedClasses":["TestShape"]},
        {"name":"names","type":"transformable","allowedClasses":["NSArray","NSString"]}]}]})");
    return m;
}

class ObjectStoreTransformer : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The archive carries only a class name, so reading a shape needs this factory. It is
        // registered before the test body runs, because the bodies read shapes back.
        km::KeyedUnarchiver::registerClass(QStringLiteral("TestShape"), [](km::KeyedUnarchiver &c) -> km::CodablePtr {
            auto s = std::make_shared<TestShape>();
            s->name = c.decodeString(QStringLiteral("name"));
            s->sides = c.decodeInt64(QStringLiteral("sides"));
            return s;
        });
        ASSERT_TRUE(boxModel());
    }

    // Puts raw bytes into a column of the one Box row, bypassing the store.
    void rawSet(const char *column, const QByteArray &bytes)
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        // A column name cannot be a bound parameter, so it is joined into the SQL in quotes; only
        // the bytes are bound. There is no WHERE clause, so the update reaches the whole table and
        // fits only tests with one Box.
        ASSERT_EQ(sqlite3_prepare_v2(db, QByteArray("UPDATE Box SET \"") + column + "\"=?", -1, &s, nullptr), SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the bytes need not outlive this
        // call.
        sqlite3_bind_blob(s, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    QByteArray rawBlob(const char *column)
    {
        sqlite3 *db = nullptr;
        // Stays empty if the open or the query fails or there is no row, so an empty result does
        // not tell these apart from an empty column.
        QByteArray out;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, QByteArray("SELECT \"") + column + "\" FROM Box", -1, &s, nullptr) == SQLITE_OK
                && sqlite3_step(s) == SQLITE_ROW)
                out = QByteArray(static_cast<const char *>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return out;
    }
};

TEST_F(ObjectStoreTransformer, KeyedArchiveRoundTripKeepsKindsAndAllowedClasses)
{
    // One value of each kind that a careless encoding could blur: a bool beside an integer, a
    // fraction without an exact binary form, a date with microseconds, and bytes that hold a NUL
    // and are not valid UTF-8. The explicit length 2 keeps the NUL from ending the byte string.
    const QVariantMap plist{
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), qlonglong(42)},
        {QStringLiteral("ratio"), 0.1},
        {QStringLiteral("when"), QVariant::fromValue(km::Date(700000000.123456))},
        {QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), QVariantMap{{QStringLiteral("deep"), false}}}},
    };
    auto shape = std::make_shared<TestShape>();
    shape->name = QStringLiteral("hexagon");
    shape->sides = 6;
    auto coord = open(boxModel());
    ObjectID id;
    {
        // This context is gone before the second one reads, so the values checked later cannot
        // come from the object that was filled in here.
        Context ctx(coord);
        auto box = ctx.insert(QStringLiteral("Box"));
        box->setValue(u"plist", plist);
        // The variant must hold a CodablePtr, not a shared_ptr<TestShape>: QVariant treats them as
        // different types, and the read below asks for CodablePtr too.
        box->setValue(u"shape", QVariant::fromValue(km::CodablePtr(shape)));
        box->setValue(u"names", QStringList{QStringLiteral("x"), QStringLiteral("y")});
        ASSERT_TRUE(ctx.save());
        id = box->objectID();
    }
    // Stored as the base kit's keyed archive: its reader takes the column as it is.
    km::Error err;
    EXPECT_EQ(km::KeyedUnarchiver::unarchivedObject(rawBlob("plist"), propertyListClasses(), &err).toMap(), plist)
        << qPrintable(err.toString());

    Context ctx(coord);
    auto box = ctx.existingObject(id);
    ASSERT_TRUE(box);
    const QVariantMap back = box->value(u"plist").toMap();
    EXPECT_EQ(back, plist);
    // The map comparison above would also pass for 1 in place of true, since QVariant converts
    // between numeric types when comparing. Only the metatype shows the difference.
    EXPECT_EQ(back.value(QStringLiteral("flag")).metaType().id(), QMetaType::Bool);   // not turned into 1
    EXPECT_EQ(back.value(QStringLiteral("when")).value<km::Date>(), km::Date(700000000.123456));   // exact
    // The cast gives null when the archive was decoded as another class, and the ASSERT after it
    // stops the test before the fields are used.
    const auto readShape = std::dynamic_pointer_cast<TestShape>(box->value(u"shape").value<km::CodablePtr>());
    ASSERT_TRUE(readShape);
    EXPECT_EQ(readShape->name, QStringLiteral("hexagon"));
    EXPECT_EQ(readShape->sides, 6);
    EXPECT_EQ(box->value(u"names").toStringList(), (QStringList{"x", "y"}));
}

TEST_F(ObjectStoreTransformer, RefusedArchivesReadAsNilAndUnarchivableValuesFailTheSave)
{
    auto coord = open(boxModel());
    ObjectID id;
    {
        Context ctx(coord);
        auto box = ctx.insert(QStringLiteral("Box"));
        box->setValue(u"names", QStringList{QStringLiteral("kept")});
        ASSERT_TRUE(ctx.save());
        id = box->objectID();
    }
    auto shape = std::make_shared<TestShape>();
    shape->name = QStringLiteral("square");
    // The list starts one level deep and is wrapped 100 times, which gives 101 nested lists. It is
    // used at the end as a value that cannot be saved.
    QVariantList deep = {1};
    for (int i = 0; i < 100; ++i)
        deep = QVariantList{QVariant(deep)};
    // "what" labels a failure, "column" picks the attribute and so its allowed classes, and
    // "bytes" is what rawSet puts there in place of a saved value.
    struct Case {
        const char *what;
        const char *column;
        QByteArray bytes;
    } cases[] = {
        // A class the attribute does not allow, at the root and inside a container.
        {"object in a property-list attribute", "plist", km::KeyedArchiver::archivedData(*shape)},
        {"object inside an array", "names", km::KeyedArchiver::archivedData(QVariantList{QVariant::fromValue(km::CodablePtr(shape))})},
        {"number where only strings are allowed", "names", km::KeyedArchiver::archivedData(QVariantList{QStringLiteral("a"), 7})},
        {"property list where only the class is allowed", "shape", km::KeyedArchiver::archivedData(QStringLiteral("text"))},
        {"not an archive", "plist", QByteArray("\xff\x00\xff junk", 9)},
        {"truncated archive", "plist", km::KeyedArchiver::archivedData(QStringLiteral("truncated")).chopped(3)},
        {"nested past the depth limit", "plist", [&] {
             // Built by hand: the writer itself refuses this depth.
             QByteArray b = km::KeyedArchiver::archivedData(QVariantList{});
             // The leading bytes of a real archive are kept, so that only the nesting of the root
             // value is unusual and the refusal comes from its depth.
             b.chop(1);   // the empty array of the root
             return b + QByteArray(100, '\x81') + QByteArray(1, '\x80');
         }()},
    };
    for (const Case &c : cases) {
        // An empty archive would also read as nil, but for another reason, so a failure to build
        // the bytes must not pass for a refusal.
        ASSERT_FALSE(c.bytes.isEmpty()) << c.what;
        rawSet(c.column, c.bytes);
        // Each case gets its own context because the column was just changed behind the store; an
        // object that had already read it could still hold the earlier value.
        Context ctx(coord);
        auto box = ctx.existingObject(id);
        // A refused archive costs only the one attribute: the object itself must still be found.
        ASSERT_TRUE(box) << c.what;
        EXPECT_FALSE(box->value(QString::fromLatin1(c.column)).isValid()) << c.what;
    }

    // Values the keyed coder cannot archive: the save fails and writes nothing.
    rawSet("names", km::KeyedArchiver::archivedData(QStringList{QStringLiteral("kept")}));
    // The loop over the cases left a bad archive in "names", so a good one was written back first.
    // This snapshot is what the column must still hold after each failed save.
    const QByteArray before = rawBlob("names");
    Context ctx(coord);
    auto box = ctx.existingObject(id);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->value(u"names").toStringList(), QStringList{"kept"});
    // The bad values are a type with no archive form, the same type hidden inside a list, and the
    // list of 101 levels.
    for (const QVariant &bad : {QVariant(QPoint(1, 2)), QVariant(QVariantList{QVariant(QPoint(1, 2))}),
                                QVariant(deep)}) {
        // The same object is reused after a failed save: each new value replaces the one that was
        // refused.
        box->setValue(u"names", bad);
        km::Error err;
        EXPECT_FALSE(ctx.save(&err)) << bad.typeName();
        EXPECT_EQ(err.code(), SaveFailed);
        // Comparing the raw bytes also catches a save that fails but has already written a NULL or
        // part of the value.
        EXPECT_EQ(rawBlob("names"), before);
    }
}

// Values QVariant takes for equal but whose archives differ, stored one after the other on one
// thread: each gets its own archive, not the one of the value before it.
TEST_F(ObjectStoreTransformer, RepeatedValuesKeepTheArchiveOfTheirOwnTypes)
{
    const QString key = QStringLiteral("k");
    // Neighbours are chosen to be easily confused: 1, 1.0, true and int 1 compare equal as
    // variants, 0.0 equals -0.0, and the containers repeat the same problem one and two levels
    // down.
    const QVariant values[] = {
        qlonglong(1), 1.0, true, int(1), 0.0, -0.0,
        QStringLiteral("1"), QByteArray("1"), QString(), QStringLiteral(""),
        QVariantList{qlonglong(1)}, QVariantList{1.0}, QVariantList{true},
        QVariantMap{{key, qlonglong(1)}}, QVariantMap{{key, 1.0}}, QVariantMap{{key, QByteArray("1")}},
        QVariantMap{{key, QVariantMap{{key, false}}}}, QVariantMap{{key, QVariantMap{{key, 0}}}},
        QVariantMap(), QVariantList(),
    };
    DefaultValueTransformer transformer;
    // Further rounds bring the first value straight after the last one and repeat values already
    // transformed, so a remembered result is tested as well as a new one.
    for (int round = 0; round < 3; ++round)
        for (const QVariant &v : values) {
            const auto bytes = transformer.transform(v);
            ASSERT_TRUE(bytes) << v.typeName();
            // The archiver called directly keeps nothing from the transformer, so it gives the
            // expected bytes for this value alone.
            EXPECT_EQ(*bytes, km::KeyedArchiver::archivedData(v))
                << round << " " << qPrintable(v.toString()) << " " << v.typeName();
        }
}

// Rows of one load read the same few archives over and over: each reads back as its own value,
// also after more distinct archives than are kept between.
TEST_F(ObjectStoreTransformer, RepeatedArchivesReadBackTheirOwnValues)
{
    const QString key = QStringLiteral("k");
    QList<QVariant> values = {qlonglong(1), 1.0, true, -0.0, QStringLiteral("1"), QByteArray("1"),
                              QVariantList{qlonglong(1)}, QVariantList{1.0}, QVariantMap{{key, qlonglong(2)}},
                              QVariantMap(), QVariantList()};
    // With the 11 values above, this makes 23 different archives in a round.
    for (int i = 0; i < 12; ++i)
        values << QVariantList{qlonglong(i), QStringLiteral("day %1").arg(i)};
    DefaultValueTransformer transformer;
    // Equality alone is too loose here: 1 equals true across types, and -0.0 equals 0.0. So the
    // outer type must match, and for doubles the sign bit too.
    const auto same = [](const QVariant &a, const QVariant &b) {
        return a.metaType() == b.metaType() && a == b
               && (a.metaType().id() != QMetaType::Double || std::signbit(a.toDouble()) == std::signbit(b.toDouble()));
    };
    for (int round = 0; round < 3; ++round)
        for (const QVariant &v : values) {
            const auto bytes = transformer.transform(v);
            ASSERT_TRUE(bytes) << v.typeName();
            const QVariant expected = decodePlistValue(*bytes);
            // The same bytes are read twice in a row, so the second call meets an archive that was
            // read just before.
            EXPECT_TRUE(same(transformer.reverseTransform(*bytes, {}), expected)) << round << " " << v.typeName();
            EXPECT_TRUE(same(transformer.reverseTransform(*bytes, {}), expected)) << round << " " << v.typeName();
        }
    // Bytes the caller lends (raw data) and then reuses for another archive of the same length.
    const auto first = transformer.transform(QVariantList{QStringLiteral("aa")});
    const auto second = transformer.transform(QVariantList{QStringLiteral("bb")});
    ASSERT_TRUE(first && second);
    // With equal lengths the second archive fills the buffer exactly, and address and size stay
    // the same for both reads. Only the contents tell them apart.
    ASSERT_EQ(first->size(), second->size());
    QByteArray buffer = *first;
    // The copy still shares its storage with *first. Detaching now fixes the address; otherwise
    // data() would detach later, move the buffer, and the second read would come from other memory
    // than the first.
    buffer.detach();
    EXPECT_EQ(transformer.reverseTransform(QByteArray::fromRawData(buffer.constData(), buffer.size()), {}),
              QVariant(QVariantList{QStringLiteral("aa")}));
    std::memcpy(buffer.data(), second->constData(), size_t(second->size()));
    EXPECT_EQ(transformer.reverseTransform(QByteArray::fromRawData(buffer.constData(), buffer.size()), {}),
              QVariant(QVariantList{QStringLiteral("bb")}));
    // A value not allowed where the caller names the classes stays refused after it was read.
    const auto names = transformer.transform(QVariantList{QStringLiteral("x")});
    ASSERT_TRUE(names);
    EXPECT_TRUE(transformer.reverseTransform(*names, {}).isValid());
    // The value is a list, and NSArray is not among the names given, so it is refused although its
    // string element would be allowed.
    EXPECT_FALSE(transformer.reverseTransform(*names, {QStringLiteral("NSString")}).isValid());
}

} // namespace transformer_test
