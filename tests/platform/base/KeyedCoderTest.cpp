/*
 * Archives small test objects, reads them back and checks that values, kinds and bytes survive,
 * and that malformed, oversized, too deep or disallowed input is refused with the expected error
 * code. An object writes its fields under keys and its archive class name; the reader looks up the
 * decode function registered for that name, so registration has to come before reading. Permission
 * is checked separately: the caller lists what the root may be, and each decode function lists
 * what its own fields may hold. Input the archiver would not produce comes from a forging class or
 * from hand-built CBOR.
 */
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QPoint>
#include <gtest/gtest.h>
#include <limits>

using namespace km;

namespace keyed_coder_test {

// The smallest object with a class of its own. The archive knows it as BXTag and its name field as
// "title", so both functions must use these strings; the C++ names never reach the data.
struct TestTag : Codable {
    QString name;
    qint64 order = 0;
    QString archiveClassName() const override { return QStringLiteral("BXTag"); }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        c.encodeString(name, QStringLiteral("title"));
        c.encodeInt64(order, QStringLiteral("order"));
    }
    // Never returns null: without its keys a tag comes back with an empty name and order 0.
    static CodablePtr decode(KeyedUnarchiver &u)
    {
        auto t = std::make_shared<TestTag>();
        t->name = u.decodeString(QStringLiteral("title"));
        t->order = u.decodeInt64(QStringLiteral("order"));
        return t;
    }
};

struct TestEvent : Codable {
    QString title;
    // The distant future stands for "no start". The key is then left out, and reading a missing
    // date gives the distant future again, so the round trip agrees.
    Date start = Date::distantFuture();
    bool allDay = false;
    qint32 count = 0;
    double ratio = 0;
    QByteArray blob;
    QVariantList tags; // of TestTag
    QVariantMap info;  // strings, numbers, dates
    QString archiveClassName() const override { return QStringLiteral("BXEvent"); }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        c.encodeString(title, QStringLiteral("title"));
        if (!start.isDistantFuture())
            c.encodeDate(start, QStringLiteral("startDate"));
        c.encodeBool(allDay, QStringLiteral("allDay"));
        c.encodeInt32(count, QStringLiteral("count"));
        c.encodeDouble(ratio, QStringLiteral("ratio"));
        c.encodeData(blob, QStringLiteral("blob"));
        // Empty containers are left out as well; a missing key reads back as an empty list or map.
        if (!tags.isEmpty())
            c.encodeObject(QVariant(tags), QStringLiteral("tags"));
        if (!info.isEmpty())
            c.encodeObject(QVariant(info), QStringLiteral("info"));
    }
    static CodablePtr decode(KeyedUnarchiver &u)
    {
        // Returning null drops the object without raising an error, unlike a value of the wrong
        // kind or class.
        if (!u.containsValueForKey(QStringLiteral("title")))
            return nullptr; // an event without a title is nil
        auto e = std::make_shared<TestEvent>();
        e->title = u.decodeString(QStringLiteral("title"));
        e->start = u.decodeDate(QStringLiteral("startDate"));
        e->allDay = u.decodeBool(QStringLiteral("allDay"));
        e->count = u.decodeInt32(QStringLiteral("count"));
        e->ratio = u.decodeDouble(QStringLiteral("ratio"));
        e->blob = u.decodeData(QStringLiteral("blob"));
        // The list names the container and what may stand inside it. An event among the tags is
        // refused here even when the caller allows BXEvent at the root.
        e->tags = u.decodeObjectOfClasses({coder::kArray, QStringLiteral("BXTag")}, QStringLiteral("tags")).toList();
        // kNumber covers booleans too, as the "flag" entry of the round trip shows. Data is not
        // listed, so a byte string in the dictionary is refused.
        e->info = u.decodeObjectOfClasses({coder::kDictionary, coder::kString, coder::kNumber, coder::kDate},
                                          QStringLiteral("info"))
                      .toMap();
        return e;
    }
};

// Writes whatever class name and keys it is given, to build hostile archives.
struct Forged : Codable {
    // Needs no decode function of its own: what it writes is read by the class named here.
    QString cls;
    QVariantMap keys;
    QString archiveClassName() const override { return cls; }
    void encodeWithCoder(KeyedArchiver &c) const override
    {
        for (auto it = keys.begin(); it != keys.end(); ++it)
            c.encodeObject(it.value(), it.key());
    }
};

// The parameter first turns a pointer to a derived type into a CodablePtr. A QVariant made
// straight from the derived pointer would carry another type than the one the tests read back.
QVariant obj(CodablePtr p) { return QVariant::fromValue(p); }

// An object holding one value of any kind, to nest objects.
struct TestNest : Codable {
    QVariant value;
    QString archiveClassName() const override { return QStringLiteral("BXNest"); }
    void encodeWithCoder(KeyedArchiver &c) const override { c.encodeObject(value, QStringLiteral("v")); }
    static CodablePtr decode(KeyedUnarchiver &u)
    {
        auto n = std::make_shared<TestNest>();
        // The list contains the class itself, so nests may hold nests and the depth limit is what
        // ends the chain.
        n->value = u.decodeObjectOfClasses({QStringLiteral("BXNest"), coder::kArray, coder::kDictionary, coder::kDate, coder::kNumber},
                                           QStringLiteral("v"));
        return n;
    }
};

std::shared_ptr<TestTag> tag(const QString &n, qint64 o)
{
    auto t = std::make_shared<TestTag>();
    t->name = n;
    t->order = o;
    return t;
}

// Builds the envelope by hand: tag 55799 around a map with the version and the root value.
// QCborMap keeps the order of insertion, so "$archive" comes first as in the archiver's output,
// which the byte-for-byte comparison of the depth test depends on.
QByteArray wrap(const QCborValue &root)
{
    QCborMap top;
    top.insert(QStringLiteral("$archive"), 1);
    top.insert(QStringLiteral("$root"), root);
    return QCborValue(QCborKnownTags::Signature, top).toCbor();
}

class KeyedCoder : public ::testing::Test {
protected:
    // Registration is static and belongs to no single reader, so once for the whole suite is
    // enough.
    static void SetUpTestSuite()
    {
        KeyedUnarchiver::registerClass(QStringLiteral("BXTag"), &TestTag::decode);
        KeyedUnarchiver::registerClass(QStringLiteral("BXEvent"), &TestEvent::decode);
        KeyedUnarchiver::registerClass(QStringLiteral("BXNest"), &TestNest::decode);
    }
    // Allows the two object classes at the root but no plain kinds and no BXNest; tests that need
    // those pass a list of their own.
    const QStringList all{QStringLiteral("BXEvent"), QStringLiteral("BXTag")};
};

TEST_F(KeyedCoder, ObjectRoundTripKeepsKindsAndExactValues)
{
    TestEvent e;
    e.title = QStringLiteral("Lunch");
    e.start = Date(1.0 / 3.0 + 7e8); // not a whole millisecond
    e.allDay = true;
    e.count = -7;
    e.ratio = 2.0;
    // The zero byte needs the explicit length, and 0xff is never valid UTF-8, so data handled as
    // text would not come back unchanged.
    e.blob = QByteArray("\x00\xff", 2);
    // The smallest 64-bit integer has no positive counterpart, so code that negates it on the way
    // would lose it.
    e.tags = {obj(tag(QStringLiteral("a"), 1)), obj(tag(QStringLiteral("b"), std::numeric_limits<qint64>::min()))};
    // true, 3 and 3.0 are close enough to be merged by a careless conversion; the type checks
    // below keep them apart as boolean, integer and real. The int goes in with 32 bits and comes
    // back as a 64-bit integer.
    e.info = {{QStringLiteral("flag"), true},
              {QStringLiteral("int"), 3},
              {QStringLiteral("real"), 3.0},
              {QStringLiteral("when"), QVariant::fromValue(Date(-1.5))},
              {QStringLiteral("text"), QStringLiteral("x")}};
    Error error;
    const QByteArray data = KeyedArchiver::archivedData(e, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toString().toStdString();
    // BXTag is missing from the caller's list and the tags are still read, because the event's
    // decode function allows them for that key.
    const auto back = KeyedUnarchiver::unarchivedObjectOfClass<TestEvent>(data, {QStringLiteral("BXEvent")}, &error);
    ASSERT_TRUE(back) << error.toString().toStdString();
    EXPECT_EQ(back->title, e.title);
    EXPECT_EQ(back->start, e.start);
    EXPECT_TRUE(back->allDay);
    EXPECT_EQ(back->count, -7);
    EXPECT_EQ(back->ratio, 2.0);
    EXPECT_EQ(back->blob, e.blob);
    ASSERT_EQ(back->tags.size(), 2);
    // The list holds base pointers, so the cast also proves that the registered function built the
    // right class.
    const auto t1 = std::dynamic_pointer_cast<TestTag>(back->tags.at(1).value<CodablePtr>());
    ASSERT_TRUE(t1);
    EXPECT_EQ(t1->order, std::numeric_limits<qint64>::min());
    EXPECT_EQ(back->info.value(QStringLiteral("flag")).typeId(), QMetaType::Bool);
    EXPECT_EQ(back->info.value(QStringLiteral("int")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(back->info.value(QStringLiteral("real")).typeId(), QMetaType::Double);
    EXPECT_EQ(back->info.value(QStringLiteral("when")).value<Date>(), Date(-1.5));
}

TEST_F(KeyedCoder, MissingKeysDecodeToNilZeroAndNo)
{
    Forged f;
    f.cls = QStringLiteral("BXEvent");
    f.keys = {{QStringLiteral("title"), QStringLiteral("only a title")}};
    const auto back = KeyedUnarchiver::unarchivedObjectOfClass<TestEvent>(KeyedArchiver::archivedData(f), all);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->start.isDistantFuture());
    EXPECT_FALSE(back->allDay);
    EXPECT_EQ(back->count, 0);
    EXPECT_EQ(back->ratio, 0.0);
    // Missing data reads as a null byte array, which is stricter than merely being empty.
    EXPECT_TRUE(back->blob.isNull());
    EXPECT_TRUE(back->tags.isEmpty());

    // A factory that returns null gives nil without an error.
    Forged untitled;
    untitled.cls = QStringLiteral("BXEvent");
    Error error;
    // An invalid result alone does not mean a failure: the error has to be looked at to tell a nil
    // object from refused data.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(untitled), all, &error).isValid());
    EXPECT_TRUE(error.isNull());
}

TEST_F(KeyedCoder, PlainValuesAndAStableFormat)
{
    const QVariantMap v{{QStringLiteral("a"), 1}};
    const QByteArray data = KeyedArchiver::archivedData(v);
    // tag 55799, {"$archive": 1, "$root": {"a": 1}}
    EXPECT_EQ(data.toHex(), QByteArray("d9d9f7a2682461726368697665016524726f6f74a1616101"));
    EXPECT_EQ(KeyedUnarchiver::unarchivedObject(data, {coder::kDictionary, coder::kNumber}), QVariant(QVariantMap{{QStringLiteral("a"), qint64(1)}}));
    const QByteArray date = KeyedArchiver::archivedData(QVariant::fromValue(Date(0.5)));
    // d99ca4 is the tag 40100, fb announces a 64-bit float and 3fe0000000000000 is 0.5.
    EXPECT_TRUE(date.toHex().contains("d99ca4fb3fe0000000000000")) << date.toHex().toStdString(); // tag 40100, float64
}

TEST_F(KeyedCoder, RefusesWhatIsNotAllowedOrNotSound)
{
    auto event = std::make_shared<TestEvent>();
    event->title = QStringLiteral("e");
    Forged eventWithEventTag; // "tags" may only hold BXTag
    eventWithEventTag.cls = QStringLiteral("BXEvent");
    eventWithEventTag.keys = {{QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("tags"), QVariantList{obj(event)}}};
    Forged infoWithData; // "info" may not hold data
    infoWithData.cls = QStringLiteral("BXEvent");
    infoWithData.keys = {{QStringLiteral("title"), QStringLiteral("x")},
                         {QStringLiteral("info"), QVariantMap{{QStringLiteral("k"), QByteArray("z")}}}};
    Forged wrongKind;
    wrongKind.cls = QStringLiteral("BXEvent");
    // The text "12" looks like a number, but a string is not converted when an integer is asked
    // for.
    wrongKind.keys = {{QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("count"), QStringLiteral("12")}};
    Forged tooWide;
    tooWide.cls = QStringLiteral("BXEvent");
    // 2 to the power of 40 fits a 64-bit integer, so the archive itself is sound; it fails when
    // the event reads the key as 32 bits, where cutting it down would give 0.
    tooWide.keys = {{QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("count"), qint64(1) << 40}};
    Forged unknown;
    unknown.cls = QStringLiteral("BXUnregistered");

    QCborArray deep; // 70 levels of arrays
    QCborValue nested(nullptr);
    for (int i = 0; i < 70; ++i)
        nested = QCborArray{nested};
    // Has a version but no root.
    QCborMap plainMap;
    plainMap.insert(QStringLiteral("$archive"), 1);
    QCborMap hugeVersion; // a version no integer holds, read before any conversion
    hugeVersion.insert(QStringLiteral("$archive"), 1e300);
    hugeVersion.insert(QStringLiteral("$root"), 1);
    QCborMap doubleVersion;
    // 1.0 equals 1 in value, but the version has to be coded as an integer.
    doubleVersion.insert(QStringLiteral("$archive"), 1.0);
    doubleVersion.insert(QStringLiteral("$root"), 1);

    const QByteArray valid = KeyedArchiver::archivedData(*event);
    // Written as raw bytes because neither map type can hold a key twice: a2 6161 01 6161 02 is
    // {"a": 1, "a": 2}. Taking either value silently would leave the meaning to the reader.
    QByteArray dupKeys = QByteArray::fromHex("d9d9f7a268246172636869766501652472") + "oot" + QByteArray::fromHex("a2616101616102");
    // 1b with eight ff bytes is 18446744073709551615, twice the range of qint64, so there is no
    // signed value to return.
    QByteArray bigInt = QByteArray::fromHex("d9d9f7a268246172636869766501652472") + "oot" + QByteArray::fromHex("1bffffffffffffffff");
    QByteArray unknownTag = wrap(QCborValue(QCborTag(1), QCborValue(5)));
    QByteArray undefinedValue = wrap(QCborValue(QCborValue::Undefined));
    // Ends right after the "$root" key, so whatever a test appends becomes the root value. The hex
    // stops after "$r" and the plain "oot" completes the name.
    const QByteArray rootKey = QByteArray::fromHex("d9d9f7a268246172636869766501652472") + "oot";
    // Lengths that claim far more than the data holds.
    const QByteArray hugeBytes = rootKey + QByteArray::fromHex("5b4000000000000000");
    // 5b, 7b, 9b and bb open a byte string, a text, an array and a map whose length follows in 8
    // bytes, here 2 to the power of 62. The reader must compare the claim with the bytes left
    // before it reserves memory for it.
    const QByteArray hugeText = rootKey + QByteArray::fromHex("7b4000000000000000");
    const QByteArray hugeArray = rootKey + QByteArray::fromHex("9b4000000000000000");
    const QByteArray hugeMap = rootKey + QByteArray::fromHex("bb4000000000000000");
    // a1 01 01 is {1: 1}, sound CBOR, but an archive's keys are text.
    const QByteArray intKey = rootKey + QByteArray::fromHex("a10101");
    // A text of two bytes: c3 opens a two-byte character, and 28 is not a valid second byte.
    const QByteArray badUtf8 = rootKey + QByteArray::fromHex("62c328");

    // Where a row is about lengths, keys or UTF-8, its list allows the kind at hand, so the
    // refusal can only come from the defect itself. The unregistered class is the reverse: it is
    // allowed by name but has no decode function.
    struct Case {
        const char *what;
        QByteArray data;
        QStringList allowed;
        int code;
    } cases[] = {
        {"root class outside the list", valid, {QStringLiteral("BXTag")}, KeyedUnarchiver::ClassNotAllowedError},
        {"class inside an array", KeyedArchiver::archivedData(eventWithEventTag), all, KeyedUnarchiver::ClassNotAllowedError},
        {"kind inside a dictionary", KeyedArchiver::archivedData(infoWithData), all, KeyedUnarchiver::ClassNotAllowedError},
        {"plain value kind", KeyedArchiver::archivedData(QVariantList{1}), {coder::kArray}, KeyedUnarchiver::ClassNotAllowedError},
        {"unregistered class", KeyedArchiver::archivedData(unknown), {QStringLiteral("BXUnregistered")}, KeyedUnarchiver::ClassNotAllowedError},
        {"string read as integer", KeyedArchiver::archivedData(wrongKind), all, KeyedUnarchiver::WrongKindError},
        {"integer beyond 32 bits", KeyedArchiver::archivedData(tooWide), all, KeyedUnarchiver::WrongKindError},
        {"too deep", wrap(nested), {coder::kArray}, KeyedUnarchiver::TooDeepError},
        {"trailing bytes", valid + QByteArray(1, '\0'), all, KeyedUnarchiver::MalformedError},
        {"duplicate keys", dupKeys, {coder::kDictionary, coder::kNumber}, KeyedUnarchiver::MalformedError},
        {"integer beyond 64 bits", bigInt, {coder::kNumber}, KeyedUnarchiver::MalformedError},
        {"unknown tag", unknownTag, {coder::kNumber}, KeyedUnarchiver::MalformedError},
        {"undefined", undefinedValue, {coder::kNumber}, KeyedUnarchiver::MalformedError},
        {"byte string longer than the data", hugeBytes, {coder::kData}, KeyedUnarchiver::MalformedError},
        {"text longer than the data", hugeText, {coder::kString}, KeyedUnarchiver::MalformedError},
        {"array longer than the data", hugeArray, {coder::kArray, coder::kNumber}, KeyedUnarchiver::MalformedError},
        {"map longer than the data", hugeMap, {coder::kDictionary, coder::kNumber}, KeyedUnarchiver::MalformedError},
        {"map key not text", intKey, {coder::kDictionary, coder::kNumber}, KeyedUnarchiver::MalformedError},
        {"text not UTF-8", badUtf8, {coder::kString}, KeyedUnarchiver::MalformedError},
        {"not an archive", QCborValue(QCborKnownTags::Signature, plainMap).toCbor(), all, KeyedUnarchiver::MalformedError},
        {"version a huge double", QCborValue(QCborKnownTags::Signature, hugeVersion).toCbor(), all, KeyedUnarchiver::MalformedError},
        {"version a double", QCborValue(QCborKnownTags::Signature, doubleVersion).toCbor(), all, KeyedUnarchiver::MalformedError},
        {"not CBOR", QByteArray("<plist/>"), all, KeyedUnarchiver::MalformedError},
        {"empty", QByteArray(), all, KeyedUnarchiver::MalformedError},
    };
    for (const auto &c : cases) {
        // A fresh error for each row, so a code left by the row before cannot pass for this one's.
        Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(c.data, c.allowed, &error).isValid()) << c.what;
        EXPECT_TRUE(error.is(KeyedUnarchiver::kErrorDomain, c.code)) << c.what << ": " << error.toString().toStdString();
    }
}

TEST_F(KeyedCoder, EveryTruncationIsRefused)
{
    TestEvent e;
    e.title = QStringLiteral("truncate me");
    e.start = Date(12.5);
    e.tags = {obj(tag(QStringLiteral("t"), 2))};
    e.info = {{QStringLiteral("k"), QStringLiteral("v")}};
    const QByteArray data = KeyedArchiver::archivedData(e);
    // Tries every proper prefix, from no bytes at all to one byte short. Maps, arrays and strings
    // announce their sizes, so a cut leaves something missing, and no partly read object may be
    // returned.
    for (qsizetype n = 0; n < data.size(); ++n) {
        Error error;
        EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(data.left(n), all, &error).isValid()) << n;
        EXPECT_FALSE(error.isNull()) << n;
    }
}

TEST_F(KeyedCoder, SizeLimits)
{
    // The payload alone is one byte over 16 MiB. The archiver still writes it, since the code
    // expected below is the one for size; an empty result would have been reported as malformed.
    const QByteArray big = KeyedArchiver::archivedData(QByteArray(16 * 1024 * 1024 + 1, 'x'));
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(big, {coder::kData}, &error).isValid());
    EXPECT_TRUE(error.is(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::TooLargeError));
    const QByteArray small = KeyedArchiver::archivedData(QByteArray(1000, 'x'));
    // The same archive fails under a limit of 500 bytes and passes under the default one, so the
    // limit decides and not the content.
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(small, {coder::kData}, &error, KeyedCoderLimits{500, 64}).isValid());
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(small, {coder::kData}, &error).isValid());

    // The writer refuses what the reader would refuse, and values without a coded form.
    QVariant nested = 1;
    for (int i = 0; i < 70; ++i)
        nested = QVariantList{nested};
    EXPECT_TRUE(KeyedArchiver::archivedData(nested, &error).isEmpty());
    // A point is neither a plain kind nor a Codable, so there is no form to write it in.
    EXPECT_TRUE(KeyedArchiver::archivedData(QVariant::fromValue(QPoint(1, 2)), &error).isEmpty());
    EXPECT_TRUE(error.is(KeyedArchiver::kErrorDomain, KeyedArchiver::UnsupportedValueError));
}

// Whatever the reader accepts the writer archives again, byte for byte, and the reader refuses
// exactly what the writer cannot write.
TEST_F(KeyedCoder, ReaderAndWriterShareOneDepthLimit)
{
    enum Kind { Array, Dictionary, Object };
    const QStringList allowed{QStringLiteral("BXNest"), coder::kArray, coder::kDictionary, coder::kDate, coder::kNumber};
    for (Kind kind : {Array, Dictionary, Object}) {
        for (bool dateLeaf : {false, true}) {
            // One level below the limit, at it and above it. The leaf inside the containers takes
            // a level as well, so with a limit of 64, for example, 63 containers would be read and
            // 64 and 65 refused.
            for (int levels : {coder::kMaximumDepth - 1, coder::kMaximumDepth, coder::kMaximumDepth + 1}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << ", date leaf " << dateLeaf << ", levels " << levels);
                // A date is a number inside a tag. Running both leaves shows that the tag does not
                // count as a level, or dates would fail one container earlier than numbers.
                QCborValue cbor = dateLeaf ? QCborValue(QCborTag(40100), QCborValue(12.5)) : QCborValue(7);
                for (int i = 0; i < levels; ++i) {
                    if (kind == Array) {
                        cbor = QCborArray{cbor};
                    } else {
                        // A dictionary is a plain map, an object the same map with its class name
                        // under "$c" and the tag 40101 around it. The class name goes in first,
                        // because the archive written from the decoded value has to match byte for
                        // byte.
                        QCborMap m;
                        if (kind == Object)
                            m.insert(QStringLiteral("$c"), QStringLiteral("BXNest"));
                        m.insert(QStringLiteral("v"), cbor);
                        cbor = kind == Object ? QCborValue(QCborTag(40101), m) : QCborValue(m);
                    }
                }
                const QByteArray data = wrap(cbor);
                Error readError;
                const QVariant read = KeyedUnarchiver::unarchivedObject(data, allowed, &readError);
                const bool fits = levels < coder::kMaximumDepth;
                EXPECT_EQ(read.isValid(), fits) << readError.toString().toStdString();
                if (!fits)
                    EXPECT_TRUE(readError.is(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::TooDeepError));
                else
                    EXPECT_EQ(KeyedArchiver::archivedData(read), data);
            }
        }
    }
}

// The decoded tree is bounded whatever the byte limit lets through: 16 MiB of empty arrays.
TEST_F(KeyedCoder, ElementBudget)
{
    // The envelope and the array header take 25 bytes, so with 32 held back the data stays just
    // under 16 MiB and the refusal comes from the number of values, not from the size.
    const int n = 16 * 1024 * 1024 - 32;
    QByteArray data = QByteArray::fromHex("d9d9f7a268246172636869766501652472") + "oot" + QByteArray::fromHex("9a");
    // 9a announces an array length in four bytes, highest first; n is 16777184, which gives 00 ff
    // ff e0.
    for (int shift : {24, 16, 8, 0})
        data += char((n >> shift) & 0xff);
    // 80 is an empty array in a single byte, the cheapest way to make a decoder build a container
    // for each byte it reads.
    data += QByteArray(n, char(0x80));
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(data, {coder::kArray}, &error).isValid());
    EXPECT_TRUE(error.is(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::TooManyElementsError)) << error.toString().toStdString();

    // Within a smaller budget, the limit counts every value (the archive map, its two keys' values).
    const QByteArray three = KeyedArchiver::archivedData(QVariantList{1, 2, 3});
    KeyedCoderLimits limits;
    // The six are the archive map, the version, the root array and its three numbers, so a budget
    // of 6 just fits and 5 does not.
    limits.maximumElements = 6;
    EXPECT_TRUE(KeyedUnarchiver::unarchivedObject(three, {coder::kArray, coder::kNumber}, &error, limits).isValid());
    limits.maximumElements = 5;
    EXPECT_FALSE(KeyedUnarchiver::unarchivedObject(three, {coder::kArray, coder::kNumber}, &error, limits).isValid());
    EXPECT_TRUE(error.is(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::TooManyElementsError));
}

// Short floats read as reals, indefinite lengths are read; a large dictionary is written and
// read whole.
TEST_F(KeyedCoder, OtherWritersFormsAndLargeDictionaries)
{
    const QByteArray rootKey = QByteArray::fromHex("d9d9f7a268246172636869766501652472") + "oot";
    // The same kind of number in 16, 32 and 64 bits. 1.5 is exact in all three widths, so the
    // comparison needs no tolerance.
    const std::pair<const char *, double> floats[] = {{"f93e00", 1.5}, {"fa3fc00000", 1.5}, {"fbbff8000000000000", -1.5}};
    for (const auto &[hex, expected] : floats) {
        const QVariant v = KeyedUnarchiver::unarchivedObject(rootKey + QByteArray::fromHex(hex), {coder::kNumber});
        EXPECT_EQ(v.typeId(), QMetaType::Double) << hex;
        EXPECT_EQ(v.toDouble(), expected) << hex;
    }
    // {_ "ab": [_ 1, h'0102'(_ h'01' h'02')] }, with the key and the bytes in chunks
    Error error;
    // bf, 7f, 9f and 5f open a map, a text, an array and a byte string of unstated length, and ff
    // closes the innermost one still open. The last three ff close the bytes, the array and the
    // map in that order.
    const QVariant chunked = KeyedUnarchiver::unarchivedObject(
        rootKey + QByteArray::fromHex("bf7f61616162ff9f015f41014102ffffff"), {coder::kDictionary, coder::kArray, coder::kNumber, coder::kData},
        &error);
    EXPECT_EQ(chunked, QVariant(QVariantMap{{QStringLiteral("ab"), QVariantList{qint64(1), QByteArray("\x01\x02", 2)}}}))
        << error.toString().toStdString();

    QVariantMap big;
    for (int i = 0; i < 30000; ++i)
        big.insert(QString::number(i, 36), i);
    const QVariant back = KeyedUnarchiver::unarchivedObject(KeyedArchiver::archivedData(big), {coder::kDictionary, coder::kNumber}, &error);
    ASSERT_TRUE(back.isValid()) << error.toString().toStdString();
    const QVariantMap m = back.toMap();
    EXPECT_EQ(m.size(), 30000);
    EXPECT_EQ(m.value(QString::number(29999, 36)).toLongLong(), 29999);
}

} // namespace keyed_coder_test
