// What the sync operation files share: their log lines' prefixes ("[SyncOperationGoogleCalendar
// method]  ") and the text of a member of a JSON reply.
#pragma once

#include <QJsonObject>
#include <QString>

inline QString calendarLogPrefix(const char *method)
{
    return QStringLiteral("[SyncOperationGoogleCalendar %1]  ").arg(QLatin1String(method));
}

inline QString tasksLogPrefix(const char *method)
{
    return QStringLiteral("[SyncOperationGoogleTasks %1]  ").arg(QLatin1String(method));
}

inline QString jsonText(const QJsonObject &o, const char *key) { return o.value(QLatin1StringView(key)).toString(); }
