// Small text helpers of the rule texts: printf-style filling of the strings-table formats, and the
// platform's descriptions of values in log lines.
#pragma once

#include "recurrence/RecurrenceRuleProtocols.h"

#include <QString>
#include <QVariantList>

namespace km::recurrence {

// Fills "%d", "%ld", "%lld", "%u", "%@", "%f" and "%%" from args in order (a missing argument
// leaves the specifier as it stands). "%@" takes the argument's text.
QString formatText(const QString &format, const QVariantList &args);
// KMLocalizedString(key) filled as above.
QString localizedFormat(const QString &key, const QVariantList &args);

// "2024-05-01 21:59:59 +0000".
QString dateDescription(double t);
// "(\n    1,\n    15\n)", "(null)" for a missing list.
QString listDescription(const KMCalNumberList &list);
// "{(\n    <nth weekday: dow 2, week -1>\n)}".
QString nthWeekDaysDescription(const KMCalNthWeekDaySet &set);

} // namespace km::recurrence
