// The keyed coder's writer. Archives are stored in the database and on the pasteboard, so the
// format below is fixed; a change needs a new "$archive" version that the reader still accepts.
//
// Archive format 1 (CBOR, RFC 8949):
//   archive = tag 55799 (self-described CBOR) over map { "$archive": 1, "$root": value }
//   value   = null                      nil
//           | false / true              boolean
//           | integer (major type 0/1)  signed 64-bit integer
//           | float (major type 7)      real; written as 64-bit, 16- and 32-bit are read as real
//           | text string               string
//           | byte string               data
//           | tag 40100 over a float    date: seconds since 2001-01-01 00:00:00 UTC (km::Date)
//           | array                     array of values
//           | map                       dictionary: text keys, each once
//           | tag 40101 over map        object: "$c" = class name (text); its other keys are the
//                                       object's coded keys (keys beginning with "$" are reserved)
// Written with definite lengths; the reader also takes indefinite ones. Object keys are written
// only when set (a null value writes nothing); integer, real and boolean keys always.
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QCborMap>
#include <QVariant>
#include <vector>

namespace km {

class KeyedArchiver {
public:
    static inline const QString kErrorDomain = QStringLiteral("KMKeyedCoderErrorDomain");
    enum ErrorCode : int { UnsupportedValueError = 1 };

    // The archive of root: any value kind above, or a km::CodablePtr. Empty and *error when a
    // value cannot be archived.
    static QByteArray archivedData(const QVariant &root, Error *error = nullptr);
    static QByteArray archivedData(const Codable &root, Error *error = nullptr);

    // For Codable::encodeWithCoder.
    void encodeObject(const QVariant &value, const QString &key);
    void encodeObject(const CodablePtr &object, const QString &key);
    void encodeString(const QString &value, const QString &key);  // a null string writes nothing
    void encodeData(const QByteArray &value, const QString &key); // a null array writes nothing
    void encodeDate(Date value, const QString &key);
    void encodeBool(bool value, const QString &key);
    void encodeInt64(qint64 value, const QString &key);
    void encodeInt32(qint32 value, const QString &key) { encodeInt64(value, key); }
    void encodeDouble(double value, const QString &key);
    void encodeFloat(float value, const QString &key) { encodeDouble(value, key); }

private:
    KeyedArchiver() = default;
    QCborValue valueOf(const QVariant &v, int depth);
    QCborValue objectValue(const Codable &object, int depth);
    void put(const QString &key, QCborValue value);
    // The archive of the encoded root value, empty (and *error set) when encoding failed.
    QByteArray archiveWithRoot(const QCborValue &value, Error *error) const;

    std::vector<QCborMap> m_objects; // the objects being written, innermost last
    Error m_error;
    int m_depth = 0;
};

} // namespace km
