/*
 * Writes and reads the values that snapshots keep as nested archive objects. Each encoder takes a
 * value and a key and leaves the key out when there is nothing to write; its decoder asks for the
 * class it expects under that key and hands back null or an empty optional otherwise. Identifiers
 * need a wrapper object on the way out and a second trip through an archive on the way back.
 */
#include "intermediary/BXCoding.h"

#include "model/ColorArchive.h"
#include "model/KMCalFCPriority.h"
#include "model/TimeZoneArchive.h"
#include "model/ValueArchive.h"
#include "store/AlmanderID.h"

namespace bxcoding {

namespace {

// Gives an identifier, which is a plain value, the object form that encodeObject and containers
// take.
class ArchivedIdentifier : public km::Codable {
public:
    explicit ArchivedIdentifier(AlmanderID id) : m_id(std::move(id)) {}
    // almanderIDFromCodable and decodeAlmanderID compare against this exact name, so changing it
    // here alone makes written identifiers unreadable.
    QString archiveClassName() const override { return QStringLiteral("AlmanderID"); }
    void encodeWithCoder(km::KeyedArchiver &coder) const override { m_id.encodeWithCoder(coder); }

private:
    AlmanderID m_id;
};

} // namespace

km::CodablePtr codableAlmanderID(const AlmanderID &id)
{
    return id ? std::make_shared<ArchivedIdentifier>(id) : nullptr;
}

AlmanderID almanderIDFromCodable(const km::CodablePtr &object)
{
    // The class name decides, not the C++ type, since the object may come from a registered reader
    // as well as from ArchivedIdentifier.
    if (!object || object->archiveClassName() != QStringLiteral("AlmanderID"))
        return AlmanderID();
    return AlmanderID::unarchivedFromData(km::KeyedArchiver::archivedData(*object));
}

void encodeAlmanderID(km::KeyedArchiver &coder, const AlmanderID &id, const QString &key)
{
    if (id)
        coder.encodeObject(codableAlmanderID(id), key);
}

// The store registers the identifier's reader; the decoded object is read back through its
// archive, whichever class that reader made.
AlmanderID decodeAlmanderID(km::KeyedUnarchiver &coder, const QString &key)
{
    return almanderIDFromCodable(
        coder.decodeObjectOfClasses({QStringLiteral("AlmanderID")}, key).value<km::CodablePtr>());
}

// The static's initialiser runs on the first call only, and C++ makes that safe across threads, so
// callers can repeat the call freely.
void registerValueReaders()
{
    static const bool once = [] {
        registerValueArchive<ColorArchive>();
        registerValueArchive<TimeZoneArchive>();
        KMCalRecurrenceEnd::registerCoding();
        KMCalFCPriority::registerCoding();
        (void)AlmanderID().archivedData(); // registers the identifier's reader
        return true;
    }();
    (void)once;
}

void encodeColor(km::KeyedArchiver &coder, const std::optional<km::Color> &color, const QString &key)
{
    if (color)
        coder.encodeObject(std::make_shared<ColorArchive>(*color), key);
}

std::optional<km::Color> decodeColor(km::KeyedUnarchiver &coder, const QString &key)
{
    return valueOfArchive<ColorArchive>(coder.decodeObjectOfClasses({ColorArchive::kArchiveClassName}, key));
}

void encodeTimeZone(km::KeyedArchiver &coder, const std::optional<km::TimeZone> &zone, const QString &key)
{
    if (zone)
        coder.encodeObject(std::make_shared<TimeZoneArchive>(*zone), key);
}

std::optional<km::TimeZone> decodeTimeZone(km::KeyedUnarchiver &coder, const QString &key)
{
    return valueOfArchive<TimeZoneArchive>(coder.decodeObjectOfClasses({TimeZoneArchive::kArchiveClassName}, key));
}

void encodeRecurrenceEnd(km::KeyedArchiver &coder, const std::optional<KMCalRecurrenceEnd> &end, const QString &key)
{
    if (end)
        coder.encodeObject(end->codable(), key);
}

std::optional<KMCalRecurrenceEnd> decodeRecurrenceEnd(km::KeyedUnarchiver &coder, const QString &key)
{
    return KMCalRecurrenceEnd::fromCodable(
        coder.decodeObjectOfClasses({KMCalRecurrenceEnd::kArchiveClassName}, key).value<km::CodablePtr>());
}

// The flag keeps an unset list apart from an empty one: written with no numbers stores an empty
// array, which decodes to an empty list, while false stores no key at all.
void encodeNumbers(km::KeyedArchiver &coder, const QList<int> &numbers, const QString &key, bool written)
{
    if (!written)
        return;
    QVariantList list;
    for (int n : numbers)
        list.append(qint64(n));
    coder.encodeObject(QVariant(list), key);
}

std::optional<QList<int>> decodeNumbers(km::KeyedUnarchiver &coder, const QString &key)
{
    const QVariant v = coder.decodeObjectOfClasses({km::coder::kArray, km::coder::kNumber}, key);
    // Anything but a list counts as unset, so callers can tell it from a list of length zero.
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QList<int> numbers;
    for (const QVariant &n : v.toList())
        numbers.append(n.toInt());
    return numbers;
}

} // namespace bxcoding
