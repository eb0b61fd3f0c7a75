/*
 * Writes an error to the log as one entry: domain, code, then the user-info pairs as "key = value"
 * joined by semicolons, with empty braces when there are none.
 */
#include "model/KMCalCalendarEKErrorRecord.h"

#include "platform/base/Log.h"

#include <QStringList>

namespace km {

void recordNonFatalErrorLocally(const km::Error &error)
{
    QStringList entries;
    for (auto it = error.userInfo().cbegin(); it != error.userInfo().cend(); ++it)
        entries << QStringLiteral("%1 = %2").arg(it.key(), it.value().toString());
    KM_LOG_ERROR(QStringLiteral("Non-fatal error %1 %2: {%3}")
                     .arg(error.domain())
                     .arg(error.code())
                     .arg(entries.join(QStringLiteral("; "))));
}

} // namespace km
