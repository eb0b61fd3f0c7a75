#include "platform/objectstore/ValueTransformer.h"

#include "platform/base/Date.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QHash>
#include <QUuid>
#include <mutex>

namespace km::ostore {

ValueTransformer::~ValueTransformer() = default;

namespace {

constexpr int kMaxDepth = 64;
constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
// Our tag for a date: seconds since 2001 as a double (the standard date tags would go through
// QDateTime and lose precision below the millisecond).
constexpr auto kDateTag = QCborTag(39001);

bool toCbor(const QVariant &v, QCborValue *out, int depth)
{
    if (depth > kMaxDepth)
        return false;
    if (!v.isValid() || v.isNull()) {
        *out = QCborValue(QCborValue::Null);
        return true;
    }
    if (v.metaType() == QMetaType::fromType<km::Date>()) {
        *out = QCborValue(kDateTag, QCborValue(v.value<km::Date>().seconds()));
        return true;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        *out = QCborValue(v.toBool());
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        *out = QCborValue(v.toLongLong());
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        *out = QCborValue(qint64(v.toULongLong()));
        return true;
    case QMetaType::Float:
    case QMetaType::Double:
        *out = QCborValue(v.toDouble());
        return true;
    case QMetaType::QString:
        *out = QCborValue(v.toString());
        return true;
    case QMetaType::QByteArray:
        *out = QCborValue(v.toByteArray());
        return true;
    case QMetaType::QUuid:
        *out = QCborValue(v.toUuid());
        return true;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QCborArray a;
        for (const QVariant &x : v.toList()) {
            QCborValue c;
            if (!toCbor(x, &c, depth + 1))
                return false;
            a.append(c);
        }
        *out = a;
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QCborMap m;
        const QVariantMap vm = v.toMap();
        for (auto it = vm.begin(); it != vm.end(); ++it) {
            QCborValue c;
            if (!toCbor(it.value(), &c, depth + 1))
                return false;
            m.insert(it.key(), c);
        }
        *out = m;
        return true;
    }
    default:
        return false;
    }
}

bool fromCbor(const QCborValue &c, QVariant *out, int depth)
{
    if (depth > kMaxDepth)
        return false;
    switch (c.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        *out = QVariant();
        return true;
    case QCborValue::False:
    case QCborValue::True:
        *out = c.toBool();
        return true;
    case QCborValue::Integer:
        *out = qlonglong(c.toInteger());
        return true;
    case QCborValue::Double:
        *out = c.toDouble();
        return true;
    case QCborValue::String:
        *out = c.toString();
        return true;
    case QCborValue::ByteArray:
        *out = c.toByteArray();
        return true;
    case QCborValue::Uuid:
        *out = c.toUuid();
        return true;
    case QCborValue::Array: {
        QVariantList l;
        for (const QCborValue &x : c.toArray()) {
            QVariant v;
            if (!fromCbor(x, &v, depth + 1))
                return false;
            l.append(v);
        }
        *out = l;
        return true;
    }
    case QCborValue::Map: {
        QVariantMap m;
        const QCborMap cm = c.toMap();
        for (auto it = cm.begin(); it != cm.end(); ++it) {
            if (!it.key().isString())
                return false;
            QVariant v;
            if (!fromCbor(it.value(), &v, depth + 1))
                return false;
            m.insert(it.key().toString(), v);
        }
        *out = m;
        return true;
    }
    case QCborValue::Tag:
        if (c.tag() == kDateTag) {
            const QCborValue t = c.taggedValue();
            if (!t.isDouble() && !t.isInteger())
                return false;
            *out = QVariant::fromValue(km::Date(t.toDouble()));
            return true;
        }
        return false;
    default:
        return false;
    }
}

struct Registry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<ValueTransformer>> named;
    std::shared_ptr<ValueTransformer> fallback = std::make_shared<DefaultValueTransformer>();
};
Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

QByteArray encodePlistValue(const QVariant &value, bool *ok)
{
    QCborValue c;
    const bool good = toCbor(value, &c, 0);
    if (ok)
        *ok = good;
    return good ? c.toCbor() : QByteArray();
}

QVariant decodePlistValue(const QByteArray &bytes, bool *ok)
{
    if (ok)
        *ok = false;
    if (bytes.size() > kMaxBytes)
        return {};
    // QCborValue limits its own recursion; fromCbor() applies our tighter depth limit.
    QCborParserError err;
    const QCborValue c = QCborValue::fromCbor(bytes, &err);
    if (err.error != QCborError::NoError)
        return {};
    QVariant v;
    if (!fromCbor(c, &v, 0))
        return {};
    if (ok)
        *ok = true;
    return v;
}

std::optional<QByteArray> DefaultValueTransformer::transform(const QVariant &value) const
{
    bool ok = false;
    QByteArray b = encodePlistValue(value, &ok);
    if (!ok)
        return std::nullopt;
    return b;
}

QVariant DefaultValueTransformer::reverseTransform(const QByteArray &bytes, const QStringList &) const
{
    return decodePlistValue(bytes);
}

void ValueTransformerRegistry::set(const QString &name, std::shared_ptr<ValueTransformer> transformer)
{
    std::lock_guard lock(registry().mutex);
    if (transformer)
        registry().named.insert(name, std::move(transformer));
    else
        registry().named.remove(name);
}

std::shared_ptr<ValueTransformer> ValueTransformerRegistry::get(const QString &name)
{
    std::lock_guard lock(registry().mutex);
    return registry().named.value(name);
}

void ValueTransformerRegistry::setDefault(std::shared_ptr<ValueTransformer> transformer)
{
    std::lock_guard lock(registry().mutex);
    registry().fallback = transformer ? std::move(transformer) : std::make_shared<DefaultValueTransformer>();
}

std::shared_ptr<ValueTransformer> ValueTransformerRegistry::defaultTransformer()
{
    std::lock_guard lock(registry().mutex);
    return registry().fallback;
}

void ValueTransformerRegistry::reset()
{
    std::lock_guard lock(registry().mutex);
    registry().named.clear();
    registry().fallback = std::make_shared<DefaultValueTransformer>();
}

} // namespace km::ostore
