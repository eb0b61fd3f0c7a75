// Property lists (the settings suite, the settings file, Info.plist) over QVariant.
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
// Writing gives XML; reading takes XML and binary ("bplist00") lists, which hold the same kinds
// (a binary UID, set or null has no XML form and is refused). Values nested deeper than 512
// levels are refused with MalformedError, input beyond its limits with TooLargeError.
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace km {

// Limits for reading property lists from outside.
struct PropertyListLimits {
    qint64 maximumBytes = 16 * 1024 * 1024;
    // Values of every kind, containers included, as the decoded tree holds them (a binary list's
    // shared references count once per use).
    qint64 maximumElements = 1 << 20;
};

class PropertyList {
public:
    static inline const QString kErrorDomain = QStringLiteral("KMPropertyListErrorDomain");
    enum ErrorCode : int {
        BinaryFormatError = 1,   // a binary list where XML is required, or of an unknown version
        MalformedError = 2,      // not a well-formed property list
        UnsupportedValueError = 3, // a value that has no property-list form
        FileError = 4,           // the file could not be read or written
        TooLargeError = 5,       // more bytes or values than the limits allow
    };
    // Containers may nest this deep in either encoding.
    static constexpr int kMaximumDepth = 512;

    // The XML text of root (UTF-8), or an empty array and *error on failure.
    static QByteArray toXml(const QVariant &root, Error *error = nullptr);
    // The value of an XML property list, or a null QVariant and *error on failure.
    static QVariant fromXml(const QByteArray &bytes, Error *error = nullptr, const PropertyListLimits &limits = {});
    // The value of a binary property list, or a null QVariant and *error on failure.
    static QVariant fromBinary(const QByteArray &bytes, Error *error = nullptr, const PropertyListLimits &limits = {});
    // Either encoding, told apart by the binary list's signature.
    static QVariant fromData(const QByteArray &bytes, Error *error = nullptr, const PropertyListLimits &limits = {});

    // Writes XML atomically (temporary file and rename); the folder must exist.
    static bool writeFile(const QString &path, const QVariant &root, Error *error = nullptr);
    // Reads either encoding, never more than limits.maximumBytes + 1 bytes of the file.
    static QVariant readFile(const QString &path, Error *error = nullptr, const PropertyListLimits &limits = {});

    // An error of this domain.
    static Error makeError(int code, const QString &text);

private:
    static bool withinSize(const QByteArray &bytes, const PropertyListLimits &limits, Error *error);
};

} // namespace km
