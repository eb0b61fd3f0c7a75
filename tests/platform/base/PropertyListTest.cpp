/*
 * Checks the property list reader and writer against Python's plistlib, run as a child process,
 * and against XML and binary inputs built by hand. Values from both sides are reduced to one
 * tagged JSON form, by tagged() here and by tag() in the helper script, so a comparison covers the
 * kind of a value as well as its content. bplist() assembles binary lists byte by byte for the
 * damaged and boundary cases, and richValue() supplies the value that the writer and round-trip
 * tests share. Tests that need files take their paths from containerPath(); the others pass bytes
 * directly.
 */
#include "platform/base/Date.h"
#include "platform/base/PropertyList.h"
#include "support/TestContainer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

namespace property_list_test {

using km::PropertyList;
using km::PropertyListLimits;

// The same typed picture of a value on both sides: integers as decimal text, reals as their
// IEEE bits, dates as whole seconds since 2001.
const char *kPythonHelper = R"PY(
import base64, datetime, json, plistlib, struct, sys
EPOCH = datetime.datetime(2001, 1, 1)
def tag(v):
    if isinstance(v, bool): return {"bool": v}
    if isinstance(v, int): return {"int": str(v)}
    if isinstance(v, float): return {"real": struct.pack("<d", v).hex()}
    if isinstance(v, str): return {"str": v}
    if isinstance(v, bytes): return {"data": base64.b64encode(v).decode()}
    if isinstance(v, datetime.datetime):
        d = v - EPOCH
        return {"date": str(d.days * 86400 + d.seconds)}
    if isinstance(v, list): return {"array": [tag(x) for x in v]}
    if isinstance(v, dict): return {"dict": {k: tag(x) for k, x in v.items()}}
    raise TypeError(type(v))
mode, path = sys.argv[1], sys.argv[2]
if mode == "dump":
    with open(path, "rb") as f:
        print(json.dumps(tag(plistlib.load(f))))
elif mode == "binary-table":
    shared = [1, "two"]
    cases = {
        "one-byte int": 255, "two-byte int": 65535, "four-byte int": 2**32 - 1, "eight-byte int": 2**32,
        "largest int": 2**63 - 1, "minus one": -1, "smallest int": -2**63, "zero": 0,
        "beyond 64 bits": 2**64 - 1, "two to the 63": 2**63,
        "real": 0.1, "negative zero": -0.0, "infinity": float("inf"), "nan": float("nan"), "tiny": 5e-324,
        "true": True, "false": False,
        "empty string": "", "ascii 15": "a" * 15, "ascii 16": "b" * 16, "ascii 300": "c" * 300,
        "utf-16": "\u00dcn\u00efc\u00f6d\u00e9", "surrogates": "\U0001F4C5" * 20,
        "empty data": b"", "all bytes": bytes(range(256)), "large data": b"x" * 70000,
        "epoch date": datetime.datetime(2001, 1, 1), "old date": datetime.datetime(1, 1, 1),
        "far date": datetime.datetime(4001, 1, 1), "date with fraction": datetime.datetime(2024, 2, 29, 13, 5, 7, 250000),
        "empty array": [], "empty dict": {}, "300 items": list(range(300)),
        "dict of 20": {"k%d" % i: i for i in range(20)}, "deep": [[[[{"a": [[[]]]}]]]],
        "shared references": [shared, shared, {"x": shared}],
        "mixed": {"s": "t", "i": 7, "r": 2.5, "b": True, "d": b"\x00", "t": datetime.datetime(2020, 1, 2, 3, 4, 5), "l": [{}]},
    }
    out = []
    for name, v in cases.items():
        b = plistlib.dumps(v, fmt=plistlib.FMT_BINARY, sort_keys=False)
        fits = not isinstance(v, int) or isinstance(v, bool) or -2**63 <= v < 2**63
        out.append({"name": name, "hex": b.hex(), "value": tag(v) if fits else None})
    print(json.dumps(out))
else:
    value = {
        "ints": [0, -1, 1, 2**63 - 1, -2**63, 4294967296, -123456789012],
        "reals": [0.1, 1/3, 1e-300, 5e-324, -0.0, 1e300, 123456789.0, 2.5e-8, float("inf"), float("-inf")],
        "bools": [True, False],
        "strings": ["", "a & b < c > d", "tab\there", "\u00dcn\u00efc\u00f6d\u00e9 \U0001F4C5", "]]>"],
        "data": [b"", bytes(range(256)), b"\x00" * 100],
        "dates": [datetime.datetime(1, 1, 1), datetime.datetime(2001, 1, 1), datetime.datetime(1969, 12, 31, 23, 59, 59),
                  datetime.datetime(4001, 1, 1), datetime.datetime(2024, 2, 29, 13, 5, 7)],
        "nested": {"empty dict": {}, "empty array": [], "deep": [[{"k": [1, {"z": "y"}]}]]},
        "\u00e9": "accent key", "B": 1, "a": 2,
    }
    with open(path, "wb") as f:
        plistlib.dump(value, f, fmt=plistlib.FMT_BINARY if mode == "make-binary" else plistlib.FMT_XML, sort_keys=True)
    print(json.dumps(tag(value)))
)PY";

// Recurses through lists and maps, and its keys must match those of tag() in the script letter for
// letter. Integers travel as text because a JSON number held as a double loses digits above 2^53.
// Reals travel as bits so that -0.0 differs from 0.0 and infinity, which JSON has no number for,
// can be carried.
QJsonObject tagged(const QVariant &v)
{
    // The single key names the kind, so integer 1, real 1.0 and true become {"int": "1"}, {"real":
    // "000000000000f03f"} and {"bool": true} and can't be taken for each other.
    auto one = [](const char *k, QJsonValue x) { return QJsonObject{{QLatin1String(k), x}}; };
    const int t = v.typeId();
    // The id of a custom metatype is assigned at run time, so it can't be a case label and is
    // tested before the switch. floor() agrees with the script, where a timedelta has negative
    // days and non-negative seconds: -0.25 gives -1 on both sides, while truncation would give 0.
    if (t == qMetaTypeId<km::Date>())
        return one("date", QString::number(static_cast<qint64>(std::floor(v.value<km::Date>().seconds()))));
    switch (t) {
    case QMetaType::Bool:
        return one("bool", v.toBool());
    // These three types all fit in a qint64. An unsigned 64-bit value has no case here and ends in
    // the default branch.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return one("int", QString::number(v.toLongLong()));
    // A float is widened before its bits are taken, so 0.1f gives the bits of 0.10000000149011612
    // and not those of the double 0.1.
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = v.toDouble();
        unsigned char b[8];
        std::memcpy(b, &d, 8); // little-endian host, as struct.pack("<d")
        return one("real", QString::fromLatin1(QByteArray(reinterpret_cast<char *>(b), 8).toHex()));
    }
    case QMetaType::QString:
        return one("str", v.toString());
    case QMetaType::QByteArray:
        return one("data", QString::fromLatin1(v.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant &x : v.toList())
            a.append(tagged(x));
        return one("array", a);
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        // Kept in a local because toMap() returns a new map on each call, and begin() and end()
        // must come from the same one.
        const QVariantMap m = v.toMap();
        // QJsonObject keeps its keys sorted, so neither the order here nor that of the script's
        // dictionaries affects a comparison.
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), tagged(it.value()));
        return one("dict", o);
    }
    default:
        // Marks the test as failed without leaving it, so the rest of the value is still
        // converted.
        ADD_FAILURE() << "unexpected type " << v.typeName();
        return {};
    }
}

// Passes the script with -c, so it needs no file of its own; argv[0] is then "-c", and mode and
// path arrive as argv[1] and argv[2]. A failed run is reported here without stopping the caller,
// which goes on with a null document because missing or broken output doesn't parse.
QJsonDocument runPythonDocument(const QString &mode, const QString &path)
{
    QProcess p;
    p.start(QString::fromLatin1(km::test::systemPython()), {QStringLiteral("-c"), QString::fromUtf8(kPythonHelper), mode, path});
    // The exit code and the complete output exist only once the process has ended, so this wait
    // has to come before the two lines below. The bound is in milliseconds.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// For the modes that print one tagged value. binary-table prints an array, for which object()
// would be empty.
QJsonObject runPython(const QString &mode, const QString &path) { return runPythonDocument(mode, path).object(); }

// As text, both sides appear readably in the message of a failed EXPECT_EQ.
std::string json(const QJsonObject &o) { return QJsonDocument(o).toJson().toStdString(); }

// Gives a braced list a definite type where a QVariant is expected, and keeps levels apart:
// list({list({1})}) is a list holding a list.
QVariantList list(std::initializer_list<QVariant> l) { return QVariantList(l); }

// Built anew on each call. RoundTripKeepsKindsAndExactValues reads some entries by position (ints
// 0, reals 4 and 7, bools 0, strings 2), so new entries belong at the end of those lists.
QVariant richValue()
{
    // Holds each byte value from 0 to 255 once, so the data case includes zero bytes and those
    // above 127.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    QVariantMap nested{{QStringLiteral("empty dict"), QVariantMap()},
                       {QStringLiteral("empty array"), QVariantList()},
                       {QStringLiteral("deep"), list({list({QVariantMap{{QStringLiteral("k"), list({1, QStringLiteral("x")})}}})})}};
    // The integers enter as int, unsigned int and qint64, which tagged() renders alike, so a
    // reader may return them all as 64-bit integers. The key "<&>" needs escaping in XML, "é" is
    // outside ASCII, and "B" and "a" show whether sorting goes by code unit rather than by letter.
    return QVariantMap{
        {QStringLiteral("ints"), list({0, -1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                       static_cast<qint64>(1) << 40, 7u})},
        {QStringLiteral("reals"), list({0.1, 1.0 / 3, 1e-300, 5e-324, -0.0, 1e300, 123456789.0, 2.0, 0.1f,
                                        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})},
        {QStringLiteral("bools"), list({true, false})},
        {QStringLiteral("strings"), list({QString(), QStringLiteral("a & b < c > d ]]>"), QStringLiteral("cr\r\nlf\rend\t"),
                                          QString::fromUtf8("Ünïcödé 📅")})},
        {QStringLiteral("data"), list({QByteArray(), all, QByteArray(200, 'z')})},
        {QStringLiteral("dates"), list({QVariant::fromValue(km::Date(-63113904000.0)), // 0001-01-01 QVariant::fromValue(km::Date::distantFuture()),
                                        QVariant::fromValue(km::Date(0)), QVariant::fromValue(km::Date(-1)),
                                        QVariant::fromValue(km::Date(730000000))})},
        {QStringLiteral("nested"), nested},
        {QString::fromUtf8("é"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("a"), 3}, {QStringLiteral("<&>"), 4},
    };
}

// A GoogleTest suite can't mix TEST and TEST_F, so the tests that need no container use the suite
// names PropertyList and PropertyListBinary instead.
class PropertyListTest : public km::test::ContainerTest {};

// Reads our output with an independent reader. A mistake shared by our own writer and reader would
// cancel out in a round trip, but shows here.
TEST_F(PropertyListTest, WrittenFileReadsTheSameInPlistlib)
{
    const QString path = containerPath(QStringLiteral("ours.plist"));
    km::Error error;
    ASSERT_TRUE(PropertyList::writeFile(path, richValue(), &error)) << error.toString().toStdString();
    EXPECT_EQ(json(runPython(QStringLiteral("dump"), path)), json(tagged(richValue())));
}

TEST_F(PropertyListTest, PlistlibFileReadsTheSameHere)
{
    // The script treats a mode other than "dump" and "binary-table" as a request to write its
    // fixed value, and picks the binary format only for "make-binary".
    for (const char *mode : {"make", "make-binary"}) {
        SCOPED_TRACE(mode);
        const QString path = containerPath(QStringLiteral("theirs.plist"));
        // Must run before readFile(): the same child process creates the file and prints the
        // picture expected of it.
        const QJsonObject expected = runPython(QLatin1String(mode), path);
        km::Error error;
        const QVariant v = PropertyList::readFile(path, &error);
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
        EXPECT_EQ(json(tagged(v)), json(expected));
        // And our rewrite of it is read identically by plistlib again.
        ASSERT_TRUE(PropertyList::writeFile(path, v, &error));
        // plistlib.load() detects the format by itself, so this comparison works whichever form
        // the rewrite takes.
        EXPECT_EQ(json(runPython(QStringLiteral("dump"), path)), json(expected));
    }
}

// Each value kind and width plistlib writes in the binary form reads as plistlib reads it;
// integers beyond signed 64 bits (no XML form either) are refused.
TEST(PropertyListBinary, ReadsWhatPlistlibWrites)
{
    // The path is empty because this mode uses no file, but the script unpacks argv[2] before it
    // looks at the mode, so the argument can't be left out. The encoded bytes come back as hex
    // inside the JSON.
    const QJsonArray cases = runPythonDocument(QStringLiteral("binary-table"), QString()).array();
    // Without this check a failed helper would give an empty array, and the loop would pass
    // without testing anything.
    ASSERT_GE(cases.size(), 30);
    for (const QJsonValue &c : cases) {
        const QJsonObject o = c.toObject();
        SCOPED_TRACE(o.value(QStringLiteral("name")).toString().toStdString());
        const QByteArray bytes = QByteArray::fromHex(o.value(QStringLiteral("hex")).toString().toLatin1());
        km::Error error;
        const QVariant v = PropertyList::fromData(bytes, &error);
        // The script prints null for integers outside the signed 64-bit range, here 2^63 and 2^64
        // - 1. plistlib can store them, so the input is well formed and the refusal is due to the
        // range alone.
        if (o.value(QStringLiteral("value")).isNull()) {
            EXPECT_TRUE(error.is(PropertyList::kErrorDomain, PropertyList::MalformedError)) << error.toString().toStdString();
            continue;
        }
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
        EXPECT_EQ(json(tagged(v)), json(o.value(QStringLiteral("value")).toObject()));
    }
}

// A binary list of the given encoded objects: offsets of offsetSize bytes, references of refSize.
QByteArray bplist(const QList<QByteArray> &objects, quint64 top = 0, int refSize = 1, int offsetSize = 1)
{
    // Most significant byte first, as the format requires: be(258, 2) gives 01 02. A value too
    // wide for n bytes silently loses its upper ones.
    auto be = [](quint64 v, int n) {
        QByteArray b;
        for (int i = n - 1; i >= 0; --i)
            b.append(char((v >> (8 * i)) & 0xff));
        return b;
    };
    // Offsets count from the start of the data. With the eight header bytes already in place,
    // out.size() is the offset of the next object.
    QByteArray out("bplist00");
    QByteArray table;
    // Objects of 4, 2, 2 and 2 bytes get the offsets 8, 12, 14 and 16, and the table then starts
    // at 18. One-byte offsets end at 255, so longer lists need a larger offsetSize.
    for (const QByteArray &o : objects) {
        table += be(quint64(out.size()), offsetSize);
        out += o;
    }
    // Taken before the table is appended, as the trailer must hold the position where the table
    // begins.
    const quint64 tableOffset = quint64(out.size());
    out += table;
    // Writes the 32-byte trailer: six zero bytes, the two widths, then object count, top object
    // and table offset in eight bytes each. Counted from the end, the fields start at -26, -25,
    // -24, -16 and -8, positions that the patched cases below depend on.
    out += QByteArray(6, '\0') + char(offsetSize) + char(refSize) + be(quint64(objects.size()), 8) + be(top, 8) + be(tableOffset, 8);
    return out;
}

// Takes hex text, so an object can contain zero bytes, at which a plain C string would end.
QByteArray obj(const char *hex) { return QByteArray::fromHex(hex); }

// Arrays nested this many levels: each holds the next (two-byte references), the last is empty.
QByteArray nestedArrays(int levels)
{
    // Object i refers to object i + 1, with the index split into a high and a low byte: for i =
    // 255 they are 01 and 00. The loop adds levels - 1 arrays and the empty array closes the
    // chain, so the depth equals levels, and is 1 at the least.
    QList<QByteArray> objects;
    for (int i = 0; i < levels - 1; ++i)
        objects << obj("a1") + char((i + 1) >> 8) + char((i + 1) & 0xff);
    objects << obj("a0");
    // 512 levels take 511 * 3 + 1 = 1534 bytes, more than one-byte offsets can address, and have
    // more objects than one-byte references can name.
    return bplist(objects, 0, 2, 4);
}

// A refusal counts only if the value is invalid and the error has the expected code, so an input
// turned down for another kind of reason still fails the test.
TEST(PropertyListBinary, RefusesDamagedAndHostileLists)
{
    // Object 0 of this valid list is the one trailer and offset fields below damage.
    const QByteArray valid = bplist({obj("d10102"), obj("516b"), obj("09")});
    // Confirms the starting point: object 0 is a dictionary whose key is object 1 and whose value
    // is object 2. If this list didn't read, the refusals of its altered copies would prove
    // nothing.
    ASSERT_EQ(PropertyList::fromBinary(valid).toMap(), (QVariantMap{{QStringLiteral("k"), true}}));
    // Overwrites bytes in a copy and leaves the length unchanged. A negative position counts from
    // the end, which reaches the trailer fields regardless of how long the objects are.
    auto patched = [&](qsizetype at, const char *hex) {
        QByteArray b = valid;
        const QByteArray with = QByteArray::fromHex(hex);
        b.replace(at < 0 ? b.size() + at : at, with.size(), with);
        return b;
    };
    // 2^40 leaves through shared references: refused by the value budget, not expanded.
    QList<QByteArray> doubling;
    // Object i is an array that names object i + 1 twice, so 41 small objects stand for 2^40
    // leaves. The 40 nested arrays stay below the depth limit of 512 and contain no cycle, which
    // leaves the number of values as the reason to refuse.
    for (int i = 0; i < 40; ++i)
        doubling << obj("a2") + char(i + 1) + char(i + 1);
    doubling << obj("09");

    // Broken structure must report MalformedError, too many values TooLargeError, and the header
    // with version 15 BinaryFormatError.
    struct Case {
        const char *what;
        // In the first case the array's only element is object 0, the array itself. In the second,
        // object 0 holds the dictionary at object 1, whose value is object 0 again. The overlong
        // string announces 255 characters, more than the whole list has bytes.
        QByteArray bytes;
        int code;
    } cases[] = {
        {"array holding itself", bplist({obj("a100")}), PropertyList::MalformedError},
        {"cycle through a dictionary", bplist({obj("a101"), obj("d10200"), obj("516b")}), PropertyList::MalformedError},
        {"reference out of range", bplist({obj("a105")}), PropertyList::MalformedError},
        {"top object out of range", bplist({obj("09")}, 1), PropertyList::MalformedError},
        {"offset into the offset table", patched(11, "0f"), PropertyList::MalformedError},
        {"offset into the header", patched(11, "02"), PropertyList::MalformedError},
        {"offset width 0", patched(-26, "00"), PropertyList::MalformedError},
        {"reference width 9", patched(-25, "09"), PropertyList::MalformedError},
        {"2^40 objects", patched(-24, "0000010000000000"), PropertyList::MalformedError},
        {"offset table beyond the data", patched(-8, "00000000000000ff"), PropertyList::MalformedError},
        {"offset table in the header", patched(-8, "0000000000000003"), PropertyList::MalformedError},
        {"string longer than the data", bplist({obj("5f10ff6162")}), PropertyList::MalformedError},
        {"count that is no integer", bplist({obj("5f2000000000")}), PropertyList::MalformedError},
        {"dictionary key not a string", bplist({obj("d10102"), obj("1001"), obj("09")}), PropertyList::MalformedError},
        {"UID", bplist({obj("8001")}), PropertyList::MalformedError},
        {"set", bplist({obj("c0")}), PropertyList::MalformedError},
        {"null", bplist({obj("00")}), PropertyList::MalformedError},
        {"fill byte", bplist({obj("0f")}), PropertyList::MalformedError},
        {"ASCII with a high byte", bplist({obj("51e9")}), PropertyList::MalformedError},
        {"integer beyond 64 bits", bplist({obj("14000000000000000100000000000000ff")}), PropertyList::MalformedError},
        {"real of 2 bytes", bplist({obj("210000")}), PropertyList::MalformedError},
        {"513 levels", nestedArrays(513), PropertyList::MalformedError},
        {"doubling references", bplist(doubling), PropertyList::TooLargeError},
        {"header only", QByteArray("bplist00"), PropertyList::MalformedError},
        {"unknown version", QByteArray("bplist15") + valid.mid(8), PropertyList::BinaryFormatError},
    };
    // fromData() takes XML and binary alike, so recognising the format is tested along with the
    // refusal. The checks before and after this loop call fromBinary() directly.
    for (const auto &c : cases) {
        // New for each case, so an error left from an earlier one can't satisfy the check.
        km::Error error;
        EXPECT_FALSE(PropertyList::fromData(c.bytes, &error).isValid()) << c.what;
        EXPECT_TRUE(error.is(PropertyList::kErrorDomain, c.code)) << c.what << ": " << error.toString().toStdString();
    }
    km::Error error;
    // The accepting side of the limit: since 512 levels read, the refusal of 513 above comes from
    // the depth and not from how nestedArrays() builds its lists.
    EXPECT_TRUE(PropertyList::fromBinary(nestedArrays(512), &error).isValid()) << error.toString().toStdString();
    // Every shortening of a valid list is refused.
    for (qsizetype n = 0; n < valid.size(); ++n)
        EXPECT_FALSE(PropertyList::fromBinary(valid.left(n)).isValid()) << n;
}

// Both readers keep to the byte and value limits, and a file is never read past its limit.
TEST_F(PropertyListTest, LimitsHoldWhileReading)
{
    const QVariantList values{1, 2, 3}; // four values with the array
    const QByteArray xml = PropertyList::toXml(values);
    // The same list as the XML, encoded by hand. Header and objects take 18 bytes, the table 4 and
    // the trailer 32, so the 54 bytes exceed the 40 allowed in the last case.
    const QByteArray binary = bplist({obj("a3010203"), obj("1001"), obj("1002"), obj("1003")});
    // The limit cases are comparable only if both inputs stand for the same four values.
    ASSERT_EQ(PropertyList::fromBinary(binary).toList(), PropertyList::fromXml(xml).toList());
    struct Case {
        const char *what;
        // Bytes come first, then values: {1 << 20, 3} allows 1 MiB and three values. Four is
        // exactly what the list needs and must pass; three is one short.
        PropertyListLimits limits;
        bool accepted;
    } cases[] = {
        {"defaults", {}, true},
        {"four values", {1 << 20, 4}, true},
        {"three values", {1 << 20, 3}, false},
        {"too few bytes", {40, 1 << 20}, false},
    };
    // In the two refused cases the other limit is a generous 2^20, so the refusal can be traced to
    // the limit under test.
    for (const auto &c : cases) {
        for (const QByteArray &bytes : {xml, binary}) {
            SCOPED_TRACE(testing::Message() << c.what << (bytes == xml ? " (XML)" : " (binary)"));
            km::Error error;
            EXPECT_EQ(PropertyList::fromData(bytes, &error, c.limits).isValid(), c.accepted);
            if (!c.accepted) {
                EXPECT_TRUE(error.is(PropertyList::kErrorDomain, PropertyList::TooLargeError)) << error.toString().toStdString();
            }
        }
    }
    // A link to an endless device whose size reads as 0: refused as no regular file, never read.
    const QString endless = containerPath(QStringLiteral("endless.plist"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), endless));
    km::Error error;
    EXPECT_FALSE(PropertyList::readFile(endless, &error, {4096, 1 << 20}).isValid());
    // FileError instead of TooLargeError shows that the kind of file was the reason, not the limit
    // of 4096 bytes.
    EXPECT_TRUE(error.is(PropertyList::kErrorDomain, PropertyList::FileError)) << error.toString().toStdString();
    // The error must name the path that was passed in, not the target of the link.
    EXPECT_EQ(error.userInfo().value(km::Error::kFilePathKey).toString(), endless);
}

// The tagged comparison covers content, but it folds int and qint64 into one kind. The typeId()
// checks further down therefore look at the exact types that come back.
TEST(PropertyList, RoundTripKeepsKindsAndExactValues)
{
    km::Error error;
    const QByteArray xml = PropertyList::toXml(richValue(), &error);
    // An empty result is the sign of failure, as successful XML has at least its root element.
    ASSERT_FALSE(xml.isEmpty()) << error.toString().toStdString();
    const QVariant back = PropertyList::fromXml(xml, &error);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    EXPECT_EQ(json(tagged(back)), json(tagged(richValue())));
    // Compares the date itself, where tagged() would look at whole seconds only.
    const QVariant past = PropertyList::fromXml(PropertyList::toXml(QVariant::fromValue(km::Date::distantPast())));
    EXPECT_EQ(past.value<km::Date>(), km::Date::distantPast());
    const QVariantMap m = back.toMap();
    // This 0 went in as an int. Callers must expect a LongLong from the reader even for small
    // numbers.
    EXPECT_EQ(m.value(QStringLiteral("ints")).toList().at(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(m.value(QStringLiteral("reals")).toList().at(7).typeId(), QMetaType::Double); // 2.0 stays real
    EXPECT_EQ(m.value(QStringLiteral("bools")).toList().at(0).typeId(), QMetaType::Bool);
    // XML parsers turn a literal CR or CR LF into LF, so this text survives only if the writer
    // emits carriage returns as character references.
    EXPECT_EQ(m.value(QStringLiteral("strings")).toList().at(2).toString(), QStringLiteral("cr\r\nlf\rend\t"));
    // -0.0 == 0.0 holds, so an ordinary comparison would miss a lost sign.
    EXPECT_TRUE(std::signbit(m.value(QStringLiteral("reals")).toList().at(4).toDouble()));
    // Keys come out sorted, and NaN survives.
    EXPECT_LT(xml.indexOf("<key>B</key>"), xml.indexOf("<key>a</key>"));
    // NaN has many bit patterns and is unequal to itself, so it is tested with isnan() and kept
    // out of richValue(), whose reals are compared by their bits.
    const QVariant nan = PropertyList::fromXml(PropertyList::toXml(std::nan("")));
    EXPECT_TRUE(std::isnan(nan.toDouble()));
}

TEST(PropertyList, DatesAreWrittenToTheWholeSecond)
{
    // A quarter second before 2001 belongs to the last second of 2000. Rounding toward zero would
    // move the date forward to 2001-01-01T00:00:00Z.
    const QByteArray xml = PropertyList::toXml(QVariant::fromValue(km::Date(-0.25)));
    EXPECT_TRUE(xml.contains("<date>2000-12-31T23:59:59Z</date>")) << xml.toStdString();
    // Reading is more exact than writing: a fraction present in the text is kept, so this date
    // would change if it were written again.
    const QVariant v = PropertyList::fromXml("<plist><date>2001-01-01T00:00:01.5Z</date></plist>");
    EXPECT_EQ(v.value<km::Date>(), km::Date(1.5));
}

TEST(PropertyList, RefusesBadInputWithClearErrors)
{
    // Some cases sit right at a boundary: 9223372036854775808 is 2^63, one above the largest
    // qint64, and 2001 is no leap year, so it has no February 29. Two keys in a row leave the
    // first without a value.
    struct Case {
        // Converted to a QByteArray without a length, so the text of a case would end at a zero
        // byte.
        const char *xml;
        int code;
    } cases[] = {
        {"bplist00\xd1\x01\x02", PropertyList::BinaryFormatError}, // fromXml takes XML only
        {"", PropertyList::MalformedError},
        {"<plist/>", PropertyList::MalformedError},
        {"<plist><dict>", PropertyList::MalformedError},
        {"<plist><dict><key>a</key></dict></plist>", PropertyList::MalformedError},
        {"<plist><dict><string>x</string></dict></plist>", PropertyList::MalformedError},
        {"<plist><dict><key>a</key><key>b</key><true/></dict></plist>", PropertyList::MalformedError},
        {"<plist><integer>12x</integer></plist>", PropertyList::MalformedError},
        {"<plist><integer>9223372036854775808</integer></plist>", PropertyList::MalformedError},
        {"<plist><integer></integer></plist>", PropertyList::MalformedError},
        {"<plist><real>1.5.5</real></plist>", PropertyList::MalformedError},
        {"<plist><date>2001-02-29T00:00:00Z</date></plist>", PropertyList::MalformedError},
        {"<plist><date>2001-01-01 00:00:00</date></plist>", PropertyList::MalformedError},
        {"<plist><data>!!!!</data></plist>", PropertyList::MalformedError},
        {"<plist><true>yes</true></plist>", PropertyList::MalformedError},
        {"<plist><string>a</string><string>b</string></plist>", PropertyList::MalformedError},
        {"<plist><string><dict/></string></plist>", PropertyList::MalformedError},
        {"<plist><uid>1</uid></plist>", PropertyList::MalformedError},
        {"<plist>text<string>a</string></plist>", PropertyList::MalformedError},
        {"<plist><string>&unknown;</string></plist>", PropertyList::MalformedError},
    };
    for (const auto &c : cases) {
        km::Error error;
        const QVariant v = PropertyList::fromXml(QByteArray(c.xml), &error);
        EXPECT_FALSE(v.isValid()) << c.xml;
        EXPECT_TRUE(error.is(PropertyList::kErrorDomain, c.code)) << c.xml << " -> " << error.toString().toStdString();
        // The code alone isn't enough; an error must also carry a text that can be shown.
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }

    // Nesting: 512 levels read; a hostile file nested a million deep is refused rather than
    // overflowing the stack when its value is destroyed.
    auto nested = [](int levels) {
        // nested(2) is a plist with one array holding one empty array, so the innermost level
        // counts too.
        return "<plist>" + QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels) + "</plist>";
    };
    km::Error error;
    EXPECT_TRUE(PropertyList::fromXml(nested(512), &error).isValid()) << error.toString().toStdString();
    // 513 is the first depth beyond the limit and, with the accepted 512 above, fixes the boundary
    // exactly.
    for (int levels : {513, 1000000}) {
        km::Error error;
        EXPECT_FALSE(PropertyList::fromXml(nested(levels), &error).isValid()) << levels;
        EXPECT_TRUE(error.is(PropertyList::kErrorDomain, PropertyList::MalformedError)) << levels;
    }
}

TEST(PropertyList, AcceptsTheOtherWritersForms)
{
    // Forms the reader must accept even where our writer would choose another: spaces around a
    // number, hexadecimal integers (0x1F is 31), base64 broken over lines, and a root without the
    // plist element. When a key is repeated, the last value wins.
    struct Case {
        const char *xml;
        QVariant expected;
    } cases[] = {
        {"<?xml version=\"1.0\"?><!DOCTYPE plist SYSTEM \"x\"><plist version=\"1.0\"><integer> -42 </integer></plist>", qint64(-42)},
        {"<plist><integer>0x1F</integer></plist>", qint64(31)},
        {"<plist><integer>-9223372036854775808</integer></plist>", std::numeric_limits<qint64>::min()},
        {"<plist><real>inf</real></plist>", std::numeric_limits<double>::infinity()},
        {"<plist><real>-Infinity</real></plist>", -std::numeric_limits<double>::infinity()},
        {"<plist><real>1e3</real></plist>", 1000.0},
        {"<plist><data>\n\tAAEC\n\tAw==\n</data></plist>", QByteArray("\x00\x01\x02\x03", 4)},
        {"<string>bare &amp; &#13;</string>", QStringLiteral("bare & \r")},
        {"<plist><dict><key>k</key><string>1</string><key>k</key><string>2</string></dict></plist>",
         QVariantMap{{QStringLiteral("k"), QStringLiteral("2")}}},
    };
    for (const auto &c : cases) {
        km::Error error;
        const QVariant v = PropertyList::fromXml(QByteArray(c.xml), &error);
        EXPECT_TRUE(error.isNull()) << c.xml << " -> " << error.toString().toStdString();
        // The tagged form keeps kinds apart, so 1e3 has to come back as the real 1000.0; an
        // integer 1000 would fail.
        EXPECT_EQ(tagged(v), tagged(c.expected)) << c.xml;
    }
}

TEST(PropertyList, WriterRefusesValuesWithoutAPlistForm)
{
    // The refused values are an invalid QVariant, a type with no plist element, a control
    // character that XML 1.0 can't hold, an integer above the signed 64-bit range, and a date some
    // 31,700 years after 2001, past four-digit years.
    struct Case {
        QVariant value;
        // The message has to say where the bad value sits: dictionary keys are joined by dots,
        // list positions stand in brackets and count from 0, and the top value is called "root".
        const char *pathInMessage;
    } cases[] = {
        {QVariantMap{{QStringLiteral("a"), QVariantMap{{QStringLiteral("b"), QVariant()}}}}, "a.b"},
        {QVariantList{1, QUrl(QStringLiteral("https://x"))}, "[1]"},
        {QVariantMap{{QStringLiteral("s"), QStringLiteral("bell\x07")}}, "s"},
        {QVariantMap{{QStringLiteral("u"), std::numeric_limits<quint64>::max()}}, "u"},
        {QVariant::fromValue(km::Date(1e12)), "root"},
    };
    for (const auto &c : cases) {
        km::Error error;
        // One bad value deep inside fails the whole call; no partial XML is returned.
        EXPECT_TRUE(PropertyList::toXml(c.value, &error).isEmpty());
        EXPECT_TRUE(error.is(PropertyList::kErrorDomain, PropertyList::UnsupportedValueError));
        EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.pathInMessage)))
            << error.localizedDescription().toStdString();
    }
}

TEST_F(PropertyListTest, FileErrorsNameThePath)
{
    km::Error error;
    // The test doesn't create the directory "none", so both calls must fail, and writeFile() must
    // not create it on its own.
    const QString missing = containerPath(QStringLiteral("none/x.plist"));
    EXPECT_FALSE(PropertyList::readFile(missing, &error).isValid());
    EXPECT_TRUE(error.is(PropertyList::kErrorDomain, PropertyList::FileError));
    EXPECT_EQ(error.userInfo().value(km::Error::kFilePathKey).toString(), missing);
    EXPECT_FALSE(PropertyList::writeFile(missing, QVariantMap(), &error));
    EXPECT_TRUE(error.is(PropertyList::kErrorDomain, PropertyList::FileError));
}

} // namespace property_list_test
