// The key registry: every preference key's name, value type and whether it has a registered
// default. The table itself is KMDefaultKeyList.h; KMDefaultKeys::defaultDictionary() builds the
// defaults from it.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Key names, for call sites: sharedGroupDefaults()->boolForKey(KMKey::KMShowISOWeekNumbers).
namespace KMKey {
#define KM_DEFAULT_KEY(name, type, dflt) inline constexpr char name[] = #name;
#define KM_COMPUTED_KEY(name, type) inline constexpr char name[] = #name;
#define KM_KEY_WITHOUT_DEFAULT(name, type) inline constexpr char name[] = #name;
#include "settings/KMDefaultKeyList.h"
#undef KM_DEFAULT_KEY
#undef KM_COMPUTED_KEY
#undef KM_KEY_WITHOUT_DEFAULT
} // namespace KMKey

namespace km::settings {

enum class KeyType { Boolean, Integer, Real, String, Date, Data, Array, Dictionary, Rgba, Url, Any };

struct KeyInfo {
    QString name;
    KeyType type;
    bool hasDefault; // registered (fixed or computed) default
};

// Every known key, in table order.
const QList<KeyInfo> &keyTable();
// The key's entry, or nullptr for a key the registry does not know.
const KeyInfo *keyInfo(const QString &key);
const char *keyTypeName(KeyType type);

// Whether a stored value is of a kind the key's readers can use: numbers and texts for the
// number, boolean and text types (the typed getters read both); a date, data, list or map for
// those types; a text, data or URL for Url; anything for Any.
bool valueFitsType(const QVariant &value, KeyType type);

// Lenient readings of stored values, the way the typed getters read them.
bool isNumber(const QVariant &value);
bool isString(const QVariant &value);
// A number's integer (truncated) or a text's leading integer ("12abc" -> 12); else 0.
qint64 integerValue(const QVariant &value, bool *ok = nullptr);
double doubleValue(const QVariant &value, bool *ok = nullptr);
// A number's truth, or a text starting (after blanks, signs and zeros) with Y, y, T, t or 1-9.
bool boolValue(const QVariant &value);
// A text as is, a number as decimal text (true/false as 1/0); else a null string.
QString stringValue(const QVariant &value);

} // namespace km::settings
