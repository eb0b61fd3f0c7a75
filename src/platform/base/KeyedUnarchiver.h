// The keyed coder's reader (format: KeyedArchiver.h). Archives may come from outside (the
// pasteboard), so reading checks everything: size, depth and element limits, well-formed CBOR, and an
// allow-list of classes applied to every value, inside arrays and dictionaries too. A refused
// archive gives nil and a clear error, never a crash. Missing keys decode to nil/0/NO.
#pragma once

#include "platform/base/Codable.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QCborValue>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace km {

// Limits for reading archives from outside. A depth above coder::kMaximumDepth counts as that.
struct KeyedCoderLimits {
    qint64 maximumBytes = 16 * 1024 * 1024;
    int maximumDepth = coder::kMaximumDepth;
    // Values of every kind, containers included: bounds the memory of the decoded tree.
    qint64 maximumElements = 1 << 20;
};

class KeyedUnarchiver {
public:
    static inline const QString kErrorDomain = QStringLiteral("KMKeyedCoderErrorDomain");
    enum ErrorCode : int {
        TooLargeError = 10,      // more bytes than the limit
        TooDeepError = 11,       // nested deeper than the limit
        MalformedError = 12,     // not CBOR, truncated, trailing bytes, or not an archive
        ClassNotAllowedError = 13, // a value of a class outside the allow-list, or unregistered
        WrongKindError = 14,     // a key decoded as a kind it does not hold
        TooManyElementsError = 15, // more values than the limit
    };
    using Limits = KeyedCoderLimits;
    using Factory = std::function<CodablePtr(KeyedUnarchiver &)>;

    // Registers the factory of an archived class; it may return null (the object is then nil).
    static void registerClass(const QString &className, Factory factory);

    // The root value (or a km::CodablePtr) when every class in it is allowed; else a null
    // QVariant and *error.
    static QVariant unarchivedObject(const QByteArray &data, const QStringList &allowedClasses, Error *error = nullptr,
                                     Limits limits = {});
    template <class T>
    static std::shared_ptr<T> unarchivedObjectOfClass(const QByteArray &data, const QStringList &allowedClasses,
                                                      Error *error = nullptr, Limits limits = {})
    {
        return std::dynamic_pointer_cast<T>(unarchivedObject(data, allowedClasses, error, limits).value<CodablePtr>());
    }

    // For factories: the keys of the object being read.
    QString className() const;
    bool containsValueForKey(const QString &key) const;
    QVariant decodeObjectOfClasses(const QStringList &allowedClasses, const QString &key);
    template <class T>
    std::shared_ptr<T> decodeObjectOfClass(const QString &className, const QString &key)
    {
        return std::dynamic_pointer_cast<T>(decodeObjectOfClasses({className}, key).value<CodablePtr>());
    }
    QString decodeString(const QString &key);
    QByteArray decodeData(const QString &key);
    // A missing date is the distant future.
    Date decodeDate(const QString &key);
    bool decodeBool(const QString &key);
    qint64 decodeInt64(const QString &key);
    qint32 decodeInt32(const QString &key);
    double decodeDouble(const QString &key); // an integer is read as its real value
    float decodeFloat(const QString &key) { return static_cast<float>(decodeDouble(key)); }

    // A factory that finds the object unusable fails the whole archive with its own error.
    void failWithError(const Error &error);
    const Error &error() const { return m_error; }

private:
    KeyedUnarchiver() = default;
    QVariant decodeValue(const QCborValue &v, const QStringList &allowed);
    QCborValue valueForKey(const QString &key) const;
    void fail(int code, const QString &text);

    std::vector<const QCborMap *> m_objects;
    std::vector<QString> m_classNames;
    Error m_error;
};

} // namespace km
