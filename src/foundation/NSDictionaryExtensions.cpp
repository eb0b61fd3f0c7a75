/*
 * Copies, path look-ups and archived values over QVariantMap; setObjectIDForKey writes the CBOR
 * bytes that objectIDForKey decodes, so the two must keep to one format.
 */
#include "foundation/NSDictionaryExtensions.h"
#include "foundation/TornelNSStringAdditions.h"

#include <QCborValue>

QVariantMap dictionaryByAddingObjectForKey(const QVariantMap &dict, const QVariant &object, const QString &key)
{
    QVariantMap out = dict;
    if (!object.isValid() || object.isNull())
        out.remove(key);
    else
        out.insert(key, object);
    return out;
}

QString trimmedValueForKeyPath(const QVariantMap &dict, const QString &keyPath)
{
    const QStringList keys = keyPath.split(QLatin1Char('.'));
    QVariant v = dict;
    for (const QString &k : keys) {
        // The test runs before each step down: with "a.b" and a string under "a", the second pass
        // stops here. A missing key gives an invalid variant, which stops the next pass the same
        // way.
        if (v.typeId() != QMetaType::QVariantMap)
            return QString();
        v = v.toMap().value(k);
    }
    if (v.typeId() != QMetaType::QString)
        return QString();
    return stringByTrimming(v.toString());
}

void setObjectIDForKey(QVariantMap &dict, const QVariant &object, const QString &key)
{
    dict.insert(key, QCborValue::fromVariant(object).toCbor());
}

QVariant objectIDForKey(const QVariantMap &dict, const QString &key)
{
    const QVariant stored = dict.value(key);
    // An absent key gives an invalid variant, so it leaves here too, before any decoding.
    if (stored.typeId() != QMetaType::QByteArray)
        return QVariant();
    QCborParserError err;
    const QCborValue v = QCborValue::fromCbor(stored.toByteArray(), &err);
    if (err.error != QCborError::NoError)
        return QVariant();
    return v.toVariant();
}
