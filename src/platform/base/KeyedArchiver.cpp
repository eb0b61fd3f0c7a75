/*
 * Turns a value or a Codable object into CBOR bytes by recursion. valueOf maps each QVariant kind
 * to a QCborValue and hands objects to objectValue, which pushes a map on m_objects and lets the
 * object call the encode methods; these add their keys to the innermost map through put. A failure
 * sets m_error while the walk goes on, and archiveWithRoot then throws the partial tree away.
 */
#include "platform/base/KeyedArchiver.h"

#include "platform/base/ValueKind.h"

#include <QCborArray>
#include <QCborValue>

namespace km {

QByteArray KeyedArchiver::archivedData(const QVariant &root, Error *error)
{
    KeyedArchiver a;
    // The argument is evaluated before archiveWithRoot's body runs, so m_error is final when it is
    // tested there.
    return a.archiveWithRoot(a.valueOf(root, 0), error);
}

QByteArray KeyedArchiver::archivedData(const Codable &root, Error *error)
{
    KeyedArchiver a;
    return a.archiveWithRoot(a.objectValue(root, 0), error);
}

QByteArray KeyedArchiver::archiveWithRoot(const QCborValue &value, Error *error) const
{
    if (!m_error.isNull()) {
        if (error)
            *error = m_error;
        return {};
    }
    QCborMap top;
    top.insert(QStringLiteral("$archive"), 1);
    top.insert(QStringLiteral("$root"), value);
    return QCborValue(QCborKnownTags::Signature, top).toCbor();
}

QCborValue KeyedArchiver::objectValue(const Codable &object, int depth)
{
    if (depth >= coder::kMaximumDepth) {
        m_error = Error::make(kErrorDomain, UnsupportedValueError, QStringLiteral("The object graph is nested too deeply to archive."));
        return {};
    }
    m_objects.emplace_back();
    m_objects.back().insert(QStringLiteral("$c"), object.archiveClassName());
    // Depth counts from the root at 0: a root object's fields are at 1, the elements of an array
    // in such a field at 2. The saved depth is restored because a nested object raises m_depth,
    // and the fields its parent writes afterwards must count from the parent's level.
    const int saved = m_depth;
    m_depth = depth + 1;
    object.encodeWithCoder(*this);
    m_depth = saved;
    // Looked up anew, not held by reference across encodeWithCoder: nested objects push onto
    // m_objects, which may reallocate it.
    QCborMap map = std::move(m_objects.back());
    m_objects.pop_back();
    return QCborValue(QCborTag(40101), map);
}

QCborValue KeyedArchiver::valueOf(const QVariant &v, int depth)
{
    if (depth >= coder::kMaximumDepth) {
        m_error = Error::make(kErrorDomain, UnsupportedValueError, QStringLiteral("The value is nested too deeply to archive."));
        return {};
    }
    const int t = v.typeId();
    if (!v.isValid())
        return QCborValue(nullptr);
    if (t == qMetaTypeId<km::Date>())
        return QCborValue(QCborTag(40100), QCborValue(v.value<km::Date>().seconds()));
    if (t == qMetaTypeId<km::CodablePtr>()) {
        const auto obj = v.value<km::CodablePtr>();
        return obj ? objectValue(*obj, depth) : QCborValue(nullptr);
    }
    // An integer outside the signed 64-bit range has no case in the switch below, so it ends as
    // unsupported and is not rounded to a real.
    if (classify(v) == ValueKind::Integer && fitsInt64(v))
        return QCborValue(v.toLongLong());
    switch (t) {
    case QMetaType::Bool:
        return QCborValue(v.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(v.toDouble());
    case QMetaType::QString:
        return QCborValue(v.toString());
    case QMetaType::QByteArray:
        return QCborValue(v.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QCborArray a;
        for (const QVariant &x : v.toList())
            a.append(valueOf(x, depth + 1));
        return a;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // QCborMap::insert looks the key up first (linear), so a map built by inserts costs
        // quadratic time; fromVariantMap appends the (already unique) keys as they come and
        // takes QCborValues as they are.
        const QVariantMap map = v.toMap();
        QVariantMap coded;
        // QVariantMap iterates in key order, so the end hint makes each insert cheap, and a hash
        // is written in sorted order too.
        for (auto it = map.begin(); it != map.end(); ++it)
            coded.insert(coded.end(), it.key(), QVariant::fromValue(valueOf(it.value(), depth + 1)));
        return QCborMap::fromVariantMap(coded);
    }
    default:
        break;
    }
    if (m_error.isNull())
        m_error = Error::make(kErrorDomain, UnsupportedValueError,
                              QStringLiteral("A value of type %1 cannot be archived.").arg(QString::fromLatin1(v.typeName())));
    return {};
}

void KeyedArchiver::put(const QString &key, QCborValue value)
{
    // Outside an object there is no map to hold the key, so the value is dropped.
    if (m_objects.empty())
        return;
    m_objects.back().insert(key, std::move(value));
}

void KeyedArchiver::encodeObject(const QVariant &value, const QString &key)
{
    if (value.isNull() && value.typeId() != qMetaTypeId<km::CodablePtr>() && !value.isValid())
        return;
    // A null object drops its key here; inside an array valueOf writes it as null instead, which
    // keeps the later elements in place.
    if (value.typeId() == qMetaTypeId<km::CodablePtr>() && !value.value<km::CodablePtr>())
        return;
    put(key, valueOf(value, m_depth));
}

void KeyedArchiver::encodeObject(const CodablePtr &object, const QString &key)
{
    if (object)
        put(key, objectValue(*object, m_depth));
}

void KeyedArchiver::encodeString(const QString &value, const QString &key)
{
    if (!value.isNull())
        put(key, QCborValue(value));
}

void KeyedArchiver::encodeData(const QByteArray &value, const QString &key)
{
    if (!value.isNull())
        put(key, QCborValue(value));
}

void KeyedArchiver::encodeDate(Date value, const QString &key)
{
    put(key, QCborValue(QCborTag(40100), QCborValue(value.seconds())));
}

void KeyedArchiver::encodeBool(bool value, const QString &key) { put(key, QCborValue(value)); }
void KeyedArchiver::encodeInt64(qint64 value, const QString &key) { put(key, QCborValue(value)); }
void KeyedArchiver::encodeDouble(double value, const QString &key) { put(key, QCborValue(value)); }

} // namespace km
