#include "platform/objectstore/ValueTransformer.h"

#include "platform/base/Codable.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/Log.h"

#include <QHash>
#include <array>
#include <cstring>
#include <mutex>

namespace km::ostore {

ValueTransformer::~ValueTransformer() = default;

namespace {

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

// Whether a and b are the same value with the same types all the way down, for the kinds a save
// repeats (numbers, text, data, lists and dictionaries of them); false for any other kind. QVariant's
// own == is not enough: it takes 1, 1.0 and true, or a text and the same bytes, for one value,
// and their archives differ. Reals compare by their bits (0.0 and -0.0 differ too).
bool sameExactly(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    switch (a.metaType().id()) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return a == b;
    case QMetaType::Double: {
        const double x = *static_cast<const double *>(a.constData());
        const double y = *static_cast<const double *>(b.constData());
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case QMetaType::QString: {
        const auto &x = *static_cast<const QString *>(a.constData());
        const auto &y = *static_cast<const QString *>(b.constData());
        return x.isNull() == y.isNull() && x == y;
    }
    case QMetaType::QByteArray: {
        const auto &x = *static_cast<const QByteArray *>(a.constData());
        const auto &y = *static_cast<const QByteArray *>(b.constData());
        return x.isNull() == y.isNull() && x == y;
    }
    case QMetaType::QVariantList: {
        const auto &x = *static_cast<const QVariantList *>(a.constData());
        const auto &y = *static_cast<const QVariantList *>(b.constData());
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameExactly(x.at(i), y.at(i)))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const auto &x = *static_cast<const QVariantMap *>(a.constData());
        const auto &y = *static_cast<const QVariantMap *>(b.constData());
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i.key() != j.key() || i.key().isNull() != j.key().isNull()
                || !sameExactly(i.value(), j.value()))
                return false;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

QStringList propertyListClasses()
{
    return {coder::kString, coder::kNumber, coder::kData, coder::kDate, coder::kArray, coder::kDictionary};
}

QByteArray encodePlistValue(const QVariant &value, bool *ok)
{
    km::Error err;
    QByteArray bytes = KeyedArchiver::archivedData(value, &err);
    if (ok)
        *ok = err.isNull();
    return err.isNull() ? bytes : QByteArray();
}

QVariant decodePlistValue(const QByteArray &bytes, bool *ok)
{
    km::Error err;
    QVariant v = KeyedUnarchiver::unarchivedObject(bytes, propertyListClasses(), &err);
    if (ok)
        *ok = err.isNull();
    return err.isNull() ? v : QVariant();
}

std::optional<QByteArray> DefaultValueTransformer::transform(const QVariant &value) const
{
    // The values this thread archived last: a save of many rows stores the same few values (an
    // empty dictionary in every sync record). Only values the same in every type come from here.
    struct Archived {
        QVariant value;
        QByteArray bytes;
    };
    constexpr size_t kRecent = 8;
    thread_local std::array<Archived, kRecent> recent;
    thread_local size_t next = 0;
    for (const Archived &r : recent)
        if (!r.bytes.isEmpty() && sameExactly(r.value, value))
            return r.bytes;
    km::Error err;
    QByteArray bytes = KeyedArchiver::archivedData(value, &err);
    if (!err.isNull()) {
        KM_LOG_WARN(QStringLiteral("value cannot be archived: %1").arg(err.localizedDescription()));
        return std::nullopt;
    }
    if (sameExactly(value, value)) {
        recent[next] = Archived{value, bytes};
        next = (next + 1) % kRecent;
    }
    return bytes;
}

QVariant DefaultValueTransformer::reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const
{
    if (!allowedClasses.isEmpty())
        return KeyedUnarchiver::unarchivedObject(bytes, allowedClasses);
    // The archives this thread read last: the rows of one load hold the same few values (the
    // weekdays of weekly rules). Property-list values only: plain values, shared by copy.
    struct Unarchived {
        QByteArray bytes;
        QVariant value;
    };
    constexpr size_t kRecent = 8;
    constexpr qsizetype kLargest = 512;
    thread_local std::array<Unarchived, kRecent> recent;
    thread_local size_t next = 0;
    if (bytes.size() > kLargest)
        return KeyedUnarchiver::unarchivedObject(bytes, propertyListClasses());
    for (const Unarchived &r : recent)
        if (!r.bytes.isNull() && r.bytes == bytes)
            return r.value;
    QVariant value = KeyedUnarchiver::unarchivedObject(bytes, propertyListClasses());
    // Kept as a copy of its own: the caller's bytes may be raw data it frees.
    recent[next] = Unarchived{QByteArray(bytes.constData(), bytes.size()), value};
    next = (next + 1) % kRecent;
    return value;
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
