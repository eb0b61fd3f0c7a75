#include "model/ArchivedValueTransformer.h"

#include "model/ColorArchive.h"
#include "model/DateComponentsArchive.h"
#include "model/TimeZoneArchive.h"
#include "model/ValueArchive.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <QHash>

#include <array>
#include <atomic>

namespace {

// The transformer of one archive class: values of exactly its Value type are stored.
template<class Archive> std::shared_ptr<ArchivedValueTransformer> transformerFor(QStringList allowedClasses)
{
    using Value = typename Archive::Value;
    return std::make_shared<ArchivedValueTransformer>(
        std::move(allowedClasses),
        [](const QVariant &v) -> km::CodablePtr {
            if (v.metaType() != QMetaType::fromType<Value>())
                return nullptr;
            return std::make_shared<Archive>(v.value<Value>());
        },
        [](const QVariant &root) -> QVariant {
            const std::optional<Value> value = valueOfArchive<Archive>(root);
            return value ? QVariant::fromValue(*value) : QVariant();
        });
}

std::atomic<quint64> g_serials{0};

// An archive with its value. The values are plain values, so a copy is the decoded value.
struct Decoded {
    quint64 serial = 0;
    QByteArray bytes;
    QVariant value;
};
constexpr size_t kRecent = 8;
constexpr qsizetype kDecodedMax = 512;

} // namespace

ArchivedValueTransformer::ArchivedValueTransformer(QStringList allowedClasses, ToArchive toArchive,
                                                   FromArchive fromArchive)
    : m_serial(++g_serials), m_allowed(std::move(allowedClasses)), m_toArchive(std::move(toArchive)),
      m_fromArchive(std::move(fromArchive))
{
}

std::optional<QByteArray> ArchivedValueTransformer::transform(const QVariant &value) const
{
    // The values this thread stored last, with their archives: a save of many rows repeats the
    // same few zones and colours. Only for values that compare equal exactly when they are.
    thread_local std::array<Decoded, kRecent> recent;
    thread_local size_t next = 0;
    const bool comparable = value.metaType().isEqualityComparable();
    if (comparable)
        for (const Decoded &d : recent)
            if (d.serial == m_serial && d.value.metaType() == value.metaType() && d.value == value)
                return d.bytes;
    const km::CodablePtr object = m_toArchive(value);
    if (!object)
        return std::nullopt;
    km::Error error;
    QByteArray bytes = km::KeyedArchiver::archivedData(*object, &error);
    if (bytes.isEmpty())
        return std::nullopt;
    if (comparable) {
        recent[next] = Decoded{m_serial, bytes, value};
        next = (next + 1) % kRecent;
    }
    return bytes;
}

QVariant ArchivedValueTransformer::reverseTransform(const QByteArray &bytes, const QStringList &) const
{
    // The archives this thread decoded, with their values: the rows of a fetch repeat the same
    // zones, colours and dates (a list's due days), and decoding one costs far more than a lookup.
    // Emptied when full, so a long run of distinct archives holds at most kDecodedMax of them.
    thread_local QHash<std::pair<quint64, QByteArray>, QVariant> decoded;
    const std::pair<quint64, QByteArray> key{m_serial, bytes};
    if (const auto it = decoded.constFind(key); it != decoded.constEnd())
        return *it;
    const QVariant root = km::KeyedUnarchiver::unarchivedObject(bytes, m_allowed);
    const QVariant value = root.isValid() ? m_fromArchive(root) : QVariant();
    if (decoded.size() >= kDecodedMax)
        decoded.clear();
    decoded.insert(key, value);
    return value;
}

void ArchivedValueTransformer::registerArchiveClasses()
{
    registerValueArchive<ColorArchive>();
    registerValueArchive<TimeZoneArchive>();
    registerValueArchive<DateComponentsArchive>();
}

std::shared_ptr<ArchivedValueTransformer> ArchivedValueTransformer::colorTransformer()
{
    return transformerFor<ColorArchive>({ColorArchive::kArchiveClassName});
}

std::shared_ptr<ArchivedValueTransformer> ArchivedValueTransformer::timeZoneTransformer()
{
    return transformerFor<TimeZoneArchive>({TimeZoneArchive::kArchiveClassName});
}

std::shared_ptr<ArchivedValueTransformer> ArchivedValueTransformer::dateComponentsTransformer()
{
    return transformerFor<DateComponentsArchive>(
        {DateComponentsArchive::kArchiveClassName, TimeZoneArchive::kArchiveClassName});
}
