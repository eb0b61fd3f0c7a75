#include "platform/objectstore/ValueTransformer.h"

#include "platform/base/Codable.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "platform/base/Log.h"

#include <QHash>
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
    km::Error err;
    QByteArray bytes = KeyedArchiver::archivedData(value, &err);
    if (!err.isNull()) {
        KM_LOG_WARN(QStringLiteral("value cannot be archived: %1").arg(err.localizedDescription()));
        return std::nullopt;
    }
    return bytes;
}

QVariant DefaultValueTransformer::reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const
{
    return KeyedUnarchiver::unarchivedObject(bytes, allowedClasses.isEmpty() ? propertyListClasses() : allowedClasses);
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
