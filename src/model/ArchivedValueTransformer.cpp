#include "model/ArchivedValueTransformer.h"

#include "model/ColorArchive.h"
#include "model/DateComponentsArchive.h"
#include "model/TimeZoneArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

ArchivedValueTransformer::ArchivedValueTransformer(QStringList allowedClasses, ToArchive toArchive,
                                                   FromArchive fromArchive)
    : m_allowed(std::move(allowedClasses)), m_toArchive(std::move(toArchive)), m_fromArchive(std::move(fromArchive))
{
}

std::optional<QByteArray> ArchivedValueTransformer::transform(const QVariant &value) const
{
    const km::CodablePtr object = m_toArchive(value);
    if (!object)
        return std::nullopt;
    km::Error error;
    QByteArray bytes = km::KeyedArchiver::archivedData(*object, &error);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QVariant ArchivedValueTransformer::reverseTransform(const QByteArray &bytes, const QStringList &) const
{
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(bytes, m_allowed);
    if (!root.isValid())
        return {};
    return m_fromArchive(root);
}

std::shared_ptr<ArchivedValueTransformer> ArchivedValueTransformer::colorTransformer()
{
    return std::make_shared<ArchivedValueTransformer>(
        QStringList{ColorArchive::kArchiveClassName},
        [](const QVariant &v) -> km::CodablePtr {
            if (v.metaType() != QMetaType::fromType<km::Color>())
                return nullptr;
            return std::make_shared<ColorArchive>(v.value<km::Color>());
        },
        [](const QVariant &root) -> QVariant {
            const auto c = ColorArchive::colorFromValue(root);
            return c ? QVariant::fromValue(*c) : QVariant();
        });
}

std::shared_ptr<ArchivedValueTransformer> ArchivedValueTransformer::timeZoneTransformer()
{
    return std::make_shared<ArchivedValueTransformer>(
        QStringList{TimeZoneArchive::kArchiveClassName},
        [](const QVariant &v) -> km::CodablePtr {
            if (v.metaType() != QMetaType::fromType<km::TimeZone>())
                return nullptr;
            return std::make_shared<TimeZoneArchive>(v.value<km::TimeZone>());
        },
        [](const QVariant &root) -> QVariant {
            const auto z = TimeZoneArchive::zoneFromValue(root);
            return z ? QVariant::fromValue(*z) : QVariant();
        });
}

std::shared_ptr<ArchivedValueTransformer> ArchivedValueTransformer::dateComponentsTransformer()
{
    return std::make_shared<ArchivedValueTransformer>(
        QStringList{DateComponentsArchive::kArchiveClassName, TimeZoneArchive::kArchiveClassName},
        [](const QVariant &v) -> km::CodablePtr {
            if (v.metaType() != QMetaType::fromType<km::DateComponents>())
                return nullptr;
            return std::make_shared<DateComponentsArchive>(v.value<km::DateComponents>());
        },
        [](const QVariant &root) -> QVariant {
            const auto c = DateComponentsArchive::componentsFromValue(root);
            return c ? QVariant::fromValue(*c) : QVariant();
        });
}
