// A transformer that stores one value kind as a keyed archive of its archive object (colours,
// zones, date components). Reading admits only the archive's classes; a refused or foreign
// archive reads as nil, since stored values also come from the other program.
#pragma once

#include "platform/base/Codable.h"
#include "platform/objectstore/ValueTransformer.h"

#include <functional>

class ArchivedValueTransformer : public km::ostore::ValueTransformer {
public:
    // toArchive: the archive object of a value (null when the value is of another kind);
    // fromArchive: the value of a decoded root (invalid when it is not the expected object).
    using ToArchive = std::function<km::CodablePtr(const QVariant &)>;
    using FromArchive = std::function<QVariant(const QVariant &)>;

    ArchivedValueTransformer(QStringList allowedClasses, ToArchive toArchive, FromArchive fromArchive);

    std::optional<QByteArray> transform(const QVariant &value) const override;
    QVariant reverseTransform(const QByteArray &bytes, const QStringList &allowedClasses) const override;

    // Registers the readers of the colour, zone and date-components archive objects (template
    // archives hold them too).
    static void registerArchiveClasses();
    // The transformers of the model's colour, zone and date-components attributes.
    static std::shared_ptr<ArchivedValueTransformer> colorTransformer();
    static std::shared_ptr<ArchivedValueTransformer> timeZoneTransformer();
    static std::shared_ptr<ArchivedValueTransformer> dateComponentsTransformer();

private:
    const quint64 m_serial;   // names this transformer in the per-thread memo of decoded archives
    QStringList m_allowed;
    ToArchive m_toArchive;
    FromArchive m_fromArchive;
};
