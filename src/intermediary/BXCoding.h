// Archive helpers the snapshot classes share: colours, time zones and recurrence ends as nested
// objects, and the readers every snapshot archive needs registered.
#pragma once

#include "foundation/dates/TimeZone.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"
#include "recurrence/KMCalRecurrenceEnd.h"
#include "settings/Color.h"
#include "store/AlmanderID.h"

#include <optional>

namespace bxcoding {

// Registers the value readers (colour, zone, recurrence end, identifier) once.
void registerValueReaders();

// An identifier as a nested "AlmanderID" object; a missing or refused one decodes to null.
void encodeAlmanderID(km::KeyedArchiver &coder, const AlmanderID &id, const QString &key);
AlmanderID decodeAlmanderID(km::KeyedUnarchiver &coder, const QString &key);

void encodeColor(km::KeyedArchiver &coder, const std::optional<km::Color> &color, const QString &key);
std::optional<km::Color> decodeColor(km::KeyedUnarchiver &coder, const QString &key);
void encodeTimeZone(km::KeyedArchiver &coder, const std::optional<km::TimeZone> &zone, const QString &key);
std::optional<km::TimeZone> decodeTimeZone(km::KeyedUnarchiver &coder, const QString &key);
void encodeRecurrenceEnd(km::KeyedArchiver &coder, const std::optional<KMCalRecurrenceEnd> &end, const QString &key);
std::optional<KMCalRecurrenceEnd> decodeRecurrenceEnd(km::KeyedUnarchiver &coder, const QString &key);
// A number list under an array key; non-numbers are refused by the allow-list.
void encodeNumbers(km::KeyedArchiver &coder, const QList<int> &numbers, const QString &key, bool written);
std::optional<QList<int>> decodeNumbers(km::KeyedUnarchiver &coder, const QString &key);

} // namespace bxcoding
