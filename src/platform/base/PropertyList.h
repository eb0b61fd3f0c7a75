// XML property lists (the settings suite, the settings file, Info.plist) over QVariant.
//
// Value kinds, both ways:
//   <dict>     QVariantMap (keys written sorted; QVariantHash is accepted for writing)
//   <array>    QVariantList (QStringList is accepted for writing)
//   <string>   QString
//   <integer>  qint64 (any signed or unsigned integer type up to 2^63-1 is accepted for writing)
//   <real>     double, written as the shortest text that reads back to the same bits
//              ("+infinity", "-infinity" and "nan" for the special values)
//   <true/>    bool, <false/>
//   <date>     km::Date, written in UTC to the whole second (the format has no fraction; a fraction
//              is accepted when reading); QDateTime is accepted for writing
//   <data>     QByteArray (base64)
// A null QVariant or any other type cannot be written and gives an error naming its key path.
// Binary property lists ("bplist" files) are refused with BinaryFormatError; dictionaries and
// arrays nested deeper than 512 levels with MalformedError.
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace km {

class PropertyList {
public:
    static inline const QString kErrorDomain = QStringLiteral("KMPropertyListErrorDomain");
    enum ErrorCode : int {
        BinaryFormatError = 1,   // a binary property list: not supported
        MalformedError = 2,      // not a well-formed XML property list
        UnsupportedValueError = 3, // a value that has no property-list form
        FileError = 4,           // the file could not be read or written
    };

    // The XML text of root (UTF-8), or an empty array and *error on failure.
    static QByteArray toXml(const QVariant &root, Error *error = nullptr);
    // The value of an XML property list, or a null QVariant and *error on failure.
    static QVariant fromXml(const QByteArray &bytes, Error *error = nullptr);

    // Writes atomically (temporary file and rename); the folder must exist.
    static bool writeFile(const QString &path, const QVariant &root, Error *error = nullptr);
    static QVariant readFile(const QString &path, Error *error = nullptr);
};

} // namespace km
