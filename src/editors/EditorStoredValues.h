// The editors' working values against the stored ones: a missing value equals a missing one and an
// empty text counts as missing; and the write of one value where it differs.
#pragma once

#include "model/KMCalRecurrenceRule.h"
#include "platform/base/Date.h"
#include "platform/objectstore/ManagedObject.h"
#include "settings/Color.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// An editor date as stored: none for an empty date field.
inline std::optional<km::Date> storedDateOf(const QDateTime &value)
{
    return value.isValid() ? std::optional(km::Date::fromQDateTime(value)) : std::nullopt;
}

inline bool sameStoredDate(const std::optional<km::Date> &stored, const QDateTime &editor)
{
    if (!stored)
        return !editor.isValid();
    return editor.isValid() && stored->seconds() == km::Date::fromQDateTime(editor).seconds();
}

inline bool sameEditedText(const QString &a, const QString &b) { return (a.isEmpty() && b.isEmpty()) || a == b; }

inline bool sameStoredColor(const std::optional<km::Color> &stored, const QColor &editor)
{
    if (!stored)
        return !editor.isValid();
    return editor.isValid() && stored->toQColor() == editor;
}

// The end of a repeat, none for a rule without an end or no rule.
inline bool sameRecurrenceEnd(const std::optional<KMCalRecurrenceEnd> &mine, const KMCalRecurrenceRule *rule)
{
    const std::optional<KMCalRecurrenceEnd> theirs = rule ? rule->recurrenceEnd() : std::nullopt;
    return (!mine && !theirs) || (mine && theirs && mine->isEqualToRecurrenceEnd(*theirs));
}

inline QList<km::ostore::ManagedObject *> rawObjects(const km::ostore::ObjectList &objects)
{
    QList<km::ostore::ManagedObject *> out;
    for (const auto &o : objects)
        out << o.get();
    return out;
}

// Calls write unless the stored value is the editor's; true when it wrote.
template <class Write> bool writeUnlessSame(bool same, Write &&write)
{
    if (same)
        return false;
    write();
    return true;
}

// Calls write when the stored value differs from the editor's; true when it did.
template <class Stored, class Mine, class Write>
bool writeWhenDifferent(const Stored &stored, const Mine &mine, Write &&write)
{
    return writeUnlessSame(!(stored != mine), write);
}
