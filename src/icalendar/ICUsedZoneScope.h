// TZIDs written while a calendar is made, collected where each TZID parameter is added.
#pragma once

#include "icalendar/ICTimeValue.h"

#include <QMap>
#include <QString>

namespace ic {

// Collects every TZID that is written on this thread while it is the innermost scope,
// with the earliest DATE or DATE-TIME value written with it (null when none was).
class UsedZoneScope {
public:
    UsedZoneScope();
    ~UsedZoneScope();
    UsedZoneScope(const UsedZoneScope &) = delete;
    UsedZoneScope &operator=(const UsedZoneScope &) = delete;
    const QMap<QString, ICTimeValue> &used() const { return m_used; }

private:
    QMap<QString, ICTimeValue> m_used;
    UsedZoneScope *m_outer;
    friend void noteUsedZone(const QString &tzid, const ICTimeValue &value);
};

// Reports tzid, written with value (null for a value of another kind), to the innermost scope.
void noteUsedZone(const QString &tzid, const ICTimeValue &value);

// Adds TZID=tzid to p (which already holds its value) and reports it to the innermost scope.
void addTzidParameter(icalproperty *p, const QString &tzid);

} // namespace ic
