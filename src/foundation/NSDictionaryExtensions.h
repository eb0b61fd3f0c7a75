// Dictionary additions (NSDictionaryExtensions and NSMutableDictionaryAdditions) over QVariantMap.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// A copy with the key set to the object; an invalid or null object removes the key from the copy.
QVariantMap dictionaryByAddingObjectForKey(const QVariantMap &dict, const QVariant &object, const QString &key);
// The string at the dotted key path (through nested maps), trimmed of white space and line breaks;
// null when absent or not a string.
QString trimmedValueForKeyPath(const QVariantMap &dict, const QString &keyPath);
// Stores the object's archive (CBOR bytes) under the key. The object must be archivable
// (strings, numbers, booleans, URLs, dates, byte arrays, lists and maps of those).
void setObjectIDForKey(QVariantMap &dict, const QVariant &object, const QString &key);
// The object read back from the archive under the key; invalid when the key holds none.
QVariant objectIDForKey(const QVariantMap &dict, const QString &key);
