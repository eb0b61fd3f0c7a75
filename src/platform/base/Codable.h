// An object that the keyed coder can archive: it names its class and writes its keys; a factory
// registered under the class name (KeyedUnarchiver::registerClass) reads it back.
#pragma once

#include <QMetaType>
#include <QString>
#include <memory>

namespace km {

class KeyedArchiver;

class Codable {
public:
    virtual ~Codable() = default;
    virtual QString archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver &coder) const = 0;
};

using CodablePtr = std::shared_ptr<Codable>;

// Class names of the built-in value kinds, for allow-lists.
namespace coder {
inline const QString kString = QStringLiteral("NSString");
inline const QString kNumber = QStringLiteral("NSNumber"); // bool, integer and real, kept apart
inline const QString kData = QStringLiteral("NSData");
inline const QString kDate = QStringLiteral("NSDate");
inline const QString kArray = QStringLiteral("NSArray");
inline const QString kDictionary = QStringLiteral("NSDictionary");

// How deep values may nest, for the writer and the reader alike (so whatever was read can be
// archived again): the root value is at depth 0, the contents of an array, dictionary or object
// one deeper than it; a value at kMaximumDepth or deeper is refused.
inline constexpr int kMaximumDepth = 64;
} // namespace coder

} // namespace km

Q_DECLARE_METATYPE(km::CodablePtr)
