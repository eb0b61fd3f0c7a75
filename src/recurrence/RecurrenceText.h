// Small text helpers of the rule texts: printf-style filling of the strings-table formats, and the
// platform's description of a date in log lines.
#pragma once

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

} // namespace km::recurrence
