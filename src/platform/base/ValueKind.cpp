/*
 * Sorts values by their stored type alone, so a string of digits is not a number here, and tells
 * whether an integer can be held signed.
 */
#include "platform/base/ValueKind.h"

#include <limits>

namespace km {

ValueKind classify(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return ValueKind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ValueKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ValueKind::Real;
    default:
        return ValueKind::Other;
    }
}

bool fitsInt64(const QVariant &v)
{
    const int t = v.typeId();
    // Other types pass unread, non-numbers included, so true does not prove an integer.
    // 9223372036854775807 fits; one more does not.
    if (t != QMetaType::ULongLong && t != QMetaType::ULong)
        return true;
    return v.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max());
}

} // namespace km
