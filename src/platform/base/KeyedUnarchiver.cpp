/*
 * Reads an archive in stages: unarchivedObject checks the byte size, Parser checks the stream and
 * builds the tree, the archive header is tested, and decodeValue turns the tree into QVariants.
 * For an object, decodeValue runs the factory registered under its class name, and the factory
 * calls the decode methods, which read from the innermost map in m_objects. Factories must
 * therefore be registered before an archive that needs them is read. The first error is kept, and
 * it makes the whole result null even if decoding ran on after it.
 */
#include "platform/base/KeyedUnarchiver.h"

#include "platform/base/Log.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include <mutex>

namespace km {

namespace {

// Both tags must equal the numbers KeyedArchiver.cpp writes.
constexpr quint64 kDateTag = 40100;
constexpr quint64 kObjectTag = 40101;

// Taken for registering and for lookup, so both can happen on different threads. The table is a
// function-local static, built on first call, which lets classes register during static
// initialisation.
std::mutex g_registryMutex;
QHash<QString, KeyedUnarchiver::Factory> &registry()
{
    static QHash<QString, KeyedUnarchiver::Factory> r;
    return r;
}

// Reads CBOR into a QCborValue tree. A first pass checks the whole stream, refusing what the
// archive format does not use and enforcing the depth and element limits; only then is the tree built, by
// Qt's own decoder, which appends map entries without looking keys up (building a QCborMap by
// insert() costs time quadratic in its size, which a hostile archive could exploit).
class Parser {
public:
    Parser(const QByteArray &data, int maxDepth, qint64 maxElements)
        : data(data), r(data), maxDepth(maxDepth), elementsLeft(maxElements)
    {
    }

    QCborValue run()
    {
        // The signature tag and the archive map sit above the root value, which is at depth 0.
        if (r.isTag() && r.toTag() == QCborKnownTags::Signature)
            r.next();
        // Starting at -1 puts the archive map's values at 0. With maxDepth 2, a root array is at 0
        // and its elements at 1; a value inside one of those elements would be at 2 and is
        // refused.
        check(-1);
        // check can return false from r.next() without recording a reason, so the reader's own
        // error is picked up here.
        if (error.isEmpty() && r.lastError() != QCborError::NoError)
            fail(QStringLiteral("the CBOR data is damaged (%1)").arg(r.lastError().toString()));
        // fromCbor below decodes one item and would pass over whatever follows it.
        if (error.isEmpty() && r.currentOffset() != data.size())
            fail(QStringLiteral("there are bytes after the archive"));
        if (!error.isEmpty())
            return {};
        QCborParserError parseError;
        QCborValue v = QCborValue::fromCbor(data, &parseError);
        if (parseError.error != QCborError::NoError) {
            fail(QStringLiteral("the CBOR data is damaged (%1)").arg(parseError.errorString()));
            return {};
        }
        return v;
    }

    QString error;
    bool tooDeep = false;
    bool tooMany = false;

private:
    // Held by reference: the bytes must outlive the parser.
    const QByteArray &data;
    QCborStreamReader r;
    int maxDepth;
    qint64 elementsLeft;

    bool fail(const QString &why)
    {
        // The innermost reason wins. An oversized integer in an array is reported as such,
        // although the array's own failure is passed to fail afterwards on the way out.
        if (error.isEmpty())
            error = why;
        return false;
    }

    // Reads one whole text string (key text only when wanted).
    bool readText(QString *out)
    {
        // A string may come in several chunks. Reading on until the status is no longer Ok is also
        // what moves the reader to the next item.
        auto chunk = r.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            if (out)
                *out += chunk.data;
            chunk = r.readString();
        }
        return chunk.status != QCborStreamReader::Error;
    }

    // Checks one value with everything inside it and leaves the reader behind it. Containers count
    // as values, map keys do not: an archive whose root is [5, 6] uses five elements, namely the
    // archive map, the version, the array and its two numbers.
    bool check(int depth)
    {
        if (!error.isEmpty())
            return false;
        if (depth >= maxDepth) {
            tooDeep = true;
            return fail(QStringLiteral("the archive is nested %1 levels deep or more").arg(maxDepth));
        }
        if (--elementsLeft < 0) {
            tooMany = true;
            return fail(QStringLiteral("the archive holds more values than the limit"));
        }
        switch (r.type()) {
        case QCborStreamReader::UnsignedInteger:
            // QCborValue stores integers as qint64, and Qt's decoder would turn a larger one into
            // a real without notice.
            if (r.toUnsignedInteger() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("an integer is larger than 2^63-1"));
            return r.next();
        case QCborStreamReader::NegativeInteger:
            if (quint64(r.toNegativeInteger()) > (quint64(1) << 63)) // the value is -m
                return fail(QStringLiteral("an integer is smaller than -2^63"));
            return r.next();
        case QCborStreamReader::ByteArray: {
            auto chunk = r.readByteArray();
            while (chunk.status == QCborStreamReader::Ok)
                chunk = r.readByteArray();
            if (chunk.status == QCborStreamReader::Error)
                return fail(QStringLiteral("a byte string is damaged"));
            return true;
        }
        case QCborStreamReader::String:
            if (!readText(nullptr))
                return fail(QStringLiteral("a text string is damaged"));
            return true;
        case QCborStreamReader::Array:
            if (!r.enterContainer())
                return fail(QStringLiteral("an array is damaged"));
            // A failed check may leave the reader standing on the same item with hasNext() still
            // true, so the loop has to stop on either error or it would not end.
            while (error.isEmpty() && r.lastError() == QCborError::NoError && r.hasNext())
                check(depth + 1);
            if (!error.isEmpty() || r.lastError() != QCborError::NoError || !r.leaveContainer())
                return fail(QStringLiteral("an array is damaged"));
            return true;
        case QCborStreamReader::Map: {
            if (!r.enterContainer())
                return fail(QStringLiteral("a map is damaged"));
            // The tree builder appends entries without comparing keys, so duplicates have to be
            // caught here. The set belongs to one map; the same key may occur again in a nested
            // map.
            QSet<QString> keys;
            while (error.isEmpty() && r.lastError() == QCborError::NoError && r.hasNext()) {
                if (r.type() != QCborStreamReader::String)
                    return fail(QStringLiteral("a map key is not text"));
                // Refuses the entry before its key is copied into memory; the nested call records
                // tooDeep and the message. An empty map on the last permitted level still passes,
                // as it never gets here.
                if (depth + 1 >= maxDepth)
                    return check(depth + 1);
                QString key;
                if (!readText(&key))
                    return fail(QStringLiteral("a text string is damaged"));
                const qsizetype before = keys.size();
                keys.insert(key);
                // An unchanged size means the key was there already: in {"a": 1, "a": 2} the
                // second insert leaves it at 1. This takes one lookup in place of two.
                if (keys.size() == before)
                    return fail(QStringLiteral("the key \"%1\" appears twice").arg(key.left(40)));
                check(depth + 1);
            }
            if (!error.isEmpty() || r.lastError() != QCborError::NoError || !r.leaveContainer())
                return fail(QStringLiteral("a map is damaged"));
            return true;
        }
        case QCborStreamReader::Tag: {
            // A date or an object: the tagged value stands at the tag's own depth, as the writer
            // counts it, so a tag over a tag would nest without bound.
            const quint64 tag = quint64(r.toTag());
            if (tag != kDateTag && tag != kObjectTag)
                return fail(QStringLiteral("unknown tag %1").arg(tag));
            r.next();
            if (r.isTag())
                return fail(QStringLiteral("a tag over a tag"));
            // This call has already taken one from elementsLeft and the next takes another, so
            // without giving one back a date would count as two values.
            ++elementsLeft; // the tag and its value are one value
            return check(depth);
        }
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double: // Qt's decoder reads all three as double
            return r.next();
        case QCborStreamReader::SimpleType:
            // CBOR's undefined is refused with the other simple values, which leaves it free to
            // mean a missing key in valueForKey.
            if (r.isFalse() || r.isTrue() || r.isNull())
                return r.next();
            return fail(QStringLiteral("an unsupported simple value"));
        case QCborStreamReader::Invalid:
        default:
            return fail(r.lastError() != QCborError::NoError
                            ? QStringLiteral("the CBOR data is damaged (%1)").arg(r.lastError().toString())
                            : QStringLiteral("the data ends early"));
        }
    }
};

// Gives the name under which an allow-list must mention the value. Booleans, integers and reals
// share one name, so a list that admits numbers admits all three.
QString kindName(const QCborValue &v)
{
    if (v.isTag())
        return quint64(v.tag()) == kDateTag ? coder::kDate : QStringLiteral("object");
    if (v.isBool() || v.isInteger() || v.isDouble())
        return coder::kNumber;
    if (v.isString())
        return coder::kString;
    if (v.isByteArray())
        return coder::kData;
    if (v.isArray())
        return coder::kArray;
    if (v.isMap())
        return coder::kDictionary;
    return QStringLiteral("nil");
}

} // namespace

void KeyedUnarchiver::registerClass(const QString &className, Factory factory)
{
    std::lock_guard lock(g_registryMutex);
    // Registering a name again replaces its earlier factory.
    registry().insert(className, std::move(factory));
}

void KeyedUnarchiver::fail(int code, const QString &text)
{
    // Later errors are often consequences of the first, so only the first is kept.
    if (m_error.isNull())
        m_error = Error::make(kErrorDomain, code, text);
}

void KeyedUnarchiver::failWithError(const Error &error)
{
    if (m_error.isNull())
        m_error = error;
}

QVariant KeyedUnarchiver::unarchivedObject(const QByteArray &data, const QStringList &allowedClasses, Error *error,
                                           Limits limits)
{
    KeyedUnarchiver u;
    QVariant result;
    if (data.size() > limits.maximumBytes) {
        u.fail(TooLargeError, QStringLiteral("The archive is larger than %1 bytes.").arg(limits.maximumBytes));
    } else {
        // The caller can lower the depth limit but not raise it above the coder's own, which also
        // bounds the recursion in check and decodeValue.
        Parser p(data, std::min(limits.maximumDepth, coder::kMaximumDepth), limits.maximumElements);
        const QCborValue top = p.run();
        if (!p.error.isEmpty()) {
            const int code = p.tooDeep ? TooDeepError : p.tooMany ? TooManyElementsError : MalformedError;
            u.fail(code, QStringLiteral("The archive cannot be read: %1.").arg(p.error));
        } else if (!top.isTag() || top.tag() != QCborKnownTags::Signature || !top.taggedValue().isMap()
                   || !top.taggedValue().toMap().value(QStringLiteral("$archive")).isInteger()
                   || top.taggedValue().toMap().value(QStringLiteral("$archive")).toInteger() != 1
                   || !top.taggedValue().toMap().contains(QStringLiteral("$root"))) {
            u.fail(MalformedError, QStringLiteral("The data is not an archive of this program (or of an unknown version)."));
        } else {
            result = u.decodeValue(top.taggedValue().toMap().value(QStringLiteral("$root")), allowedClasses);
        }
    }
    // The error decides, not the result: a factory may return an object although one of its fields
    // failed to decode.
    if (!u.m_error.isNull()) {
        KM_LOG_WARN(QStringLiteral("[KeyedUnarchiver unarchivedObject] refused: %1").arg(u.m_error.localizedDescription()));
        if (error)
            *error = u.m_error;
        return {};
    }
    return result;
}

QVariant KeyedUnarchiver::decodeValue(const QCborValue &v, const QStringList &allowed)
{
    if (!m_error.isNull())
        return {};
    // Null passes whatever the allow-list says.
    if (v.isNull())
        return {};
    auto refuse = [&](const QString &cls) {
        fail(ClassNotAllowedError, QStringLiteral("The archive holds a value of class %1, which is not allowed here (allowed: %2).")
                                       .arg(cls.left(80), allowed.join(QStringLiteral(", "))));
        return QVariant();
    };
    if (v.isTag()) {
        const quint64 tag = quint64(v.tag());
        const QCborValue inner = v.taggedValue();
        if (tag == kDateTag) {
            if (!allowed.contains(coder::kDate))
                return refuse(coder::kDate);
            // The writer stores a real, but an integer number of seconds is accepted too.
            if (!inner.isDouble() && !inner.isInteger()) {
                fail(MalformedError, QStringLiteral("A date in the archive is not a number."));
                return {};
            }
            return QVariant::fromValue(Date(inner.toDouble()));
        }
        if (tag != kObjectTag || !inner.isMap() || !inner.toMap().value(QStringLiteral("$c")).isString()) {
            fail(MalformedError, QStringLiteral("The archive holds a damaged object."));
            return {};
        }
        const QCborMap map = inner.toMap();
        const QString cls = map.value(QStringLiteral("$c")).toString();
        // Tested before the registry is consulted, so the factory of a class outside the list is
        // not run.
        if (!allowed.contains(cls))
            return refuse(cls);
        // The factory is copied under the lock and called after its release. It may decode nested
        // objects, which brings it back here, and std::mutex cannot be locked twice by one thread.
        Factory factory;
        {
            std::lock_guard lock(g_registryMutex);
            factory = registry().value(cls);
        }
        if (!factory) {
            fail(ClassNotAllowedError, QStringLiteral("The archive holds an object of the unknown class %1.").arg(cls.left(80)));
            return {};
        }
        // The stack points at the local map, so the entry must be popped before this call returns.
        // Both stacks move together, which keeps className in step with the map being read.
        m_objects.push_back(&map);
        m_classNames.push_back(cls);
        // The allow-list is not passed on: a factory names the permitted classes afresh for each
        // field it decodes.
        CodablePtr obj = factory(*this);
        m_objects.pop_back();
        m_classNames.pop_back();
        // A factory that returns null without an error makes just this object nil and the rest of
        // the archive is still read.
        if (!m_error.isNull() || !obj)
            return {};
        return QVariant::fromValue(obj);
    }
    const QString kind = kindName(v);
    // Elements are checked against the same list as their container, so it must name both. With
    // array and string allowed, ["a", null] is accepted and ["a", 1] refused.
    if (!allowed.contains(kind))
        return refuse(kind);
    if (v.isBool())
        return v.toBool();
    if (v.isInteger())
        return QVariant::fromValue<qint64>(v.toInteger());
    if (v.isDouble())
        return v.toDouble();
    if (v.isString())
        return v.toString();
    if (v.isByteArray())
        return v.toByteArray();
    if (v.isArray()) {
        QVariantList out;
        for (const QCborValue &x : v.toArray()) {
            out.append(decodeValue(x, allowed));
            // A null element also gives an invalid QVariant, so failure can only be told from
            // m_error.
            if (!m_error.isNull())
                return {};
        }
        return out;
    }
    if (v.isMap()) {
        QVariantMap out;
        const QCborMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            out.insert(it.key().toString(), decodeValue(it.value(), allowed));
            if (!m_error.isNull())
                return {};
        }
        return out;
    }
    fail(MalformedError, QStringLiteral("The archive holds an unsupported value."));
    return {};
}

QString KeyedUnarchiver::className() const
{
    return m_classNames.empty() ? QString() : m_classNames.back();
}

QCborValue KeyedUnarchiver::valueForKey(const QString &key) const
{
    // Keys beginning with "$" are hidden from factories, as they belong to the format; the class
    // name is available through className.
    if (m_objects.empty() || key.startsWith(QLatin1Char('$')))
        return QCborValue(QCborValue::Undefined);
    return m_objects.back()->value(key);
}

bool KeyedUnarchiver::containsValueForKey(const QString &key) const
{
    // A key that holds null counts as present. decodeString then gives a null string, while
    // decodeBool and the number methods fail with WrongKindError.
    return !m_objects.empty() && !key.startsWith(QLatin1Char('$')) && m_objects.back()->contains(key);
}

QVariant KeyedUnarchiver::decodeObjectOfClasses(const QStringList &allowedClasses, const QString &key)
{
    if (!containsValueForKey(key))
        return {};
    return decodeValue(valueForKey(key), allowedClasses);
}

QString KeyedUnarchiver::decodeString(const QString &key)
{
    // A value of another kind is stopped by the one-entry allow-list, so the error is
    // ClassNotAllowedError.
    const QVariant v = decodeObjectOfClasses({coder::kString}, key);
    return v.isValid() ? v.toString() : QString();
}

QByteArray KeyedUnarchiver::decodeData(const QString &key)
{
    const QVariant v = decodeObjectOfClasses({coder::kData}, key);
    return v.isValid() ? v.toByteArray() : QByteArray();
}

Date KeyedUnarchiver::decodeDate(const QString &key)
{
    const QVariant v = decodeObjectOfClasses({coder::kDate}, key);
    // A null or refused date also becomes the distant future; only error() shows the refusal.
    return v.isValid() ? v.value<Date>() : Date::distantFuture();
}

bool KeyedUnarchiver::decodeBool(const QString &key)
{
    if (!containsValueForKey(key))
        return false;
    const QCborValue v = valueForKey(key);
    if (!v.isBool()) {
        fail(WrongKindError, QStringLiteral("The key \"%1\" of %2 is not a boolean.").arg(key, className()));
        return false;
    }
    return v.toBool();
}

qint64 KeyedUnarchiver::decodeInt64(const QString &key)
{
    if (!containsValueForKey(key))
        return 0;
    const QCborValue v = valueForKey(key);
    // A real is not converted, not even 3.0.
    if (!v.isInteger()) {
        fail(WrongKindError, QStringLiteral("The key \"%1\" of %2 is not an integer.").arg(key, className()));
        return 0;
    }
    return v.toInteger();
}

qint32 KeyedUnarchiver::decodeInt32(const QString &key)
{
    const qint64 v = decodeInt64(key);
    // 2147483647 passes and 2147483648 fails. If decodeInt64 has failed, its 0 is in range and the
    // earlier error stands.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) {
        fail(WrongKindError, QStringLiteral("The key \"%1\" of %2 does not fit 32 bits.").arg(key, className()));
        return 0;
    }
    return static_cast<qint32>(v);
}

double KeyedUnarchiver::decodeDouble(const QString &key)
{
    if (!containsValueForKey(key))
        return 0;
    const QCborValue v = valueForKey(key);
    if (v.isDouble())
        return v.toDouble();
    // Beyond 2^53 not every integer has an exact double: 2^53 + 1 becomes 2^53.
    if (v.isInteger())
        return static_cast<double>(v.toInteger());
    fail(WrongKindError, QStringLiteral("The key \"%1\" of %2 is not a number.").arg(key, className()));
    return 0;
}

} // namespace km
