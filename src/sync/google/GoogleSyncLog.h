// What the sync operation files share: the names they use, their log lines' prefixes
// ("[SyncOperationGoogleCalendar method]  ") and the text of a member of a JSON reply.
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectRef.h"
#include "sync/google/GoogleApiService.h"

#include <QJsonObject>
#include <QString>

using km::google::GoogleBatchQuery;
using km::google::GoogleQuery;
using km::google::GoogleResult;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

inline QString calendarLogPrefix(const char *method)
{
    return QStringLiteral("[SyncOperationGoogleCalendar %1]  ").arg(QLatin1String(method));
}

inline QString tasksLogPrefix(const char *method)
{
    return QStringLiteral("[SyncOperationGoogleTasks %1]  ").arg(QLatin1String(method));
}

inline QString jsonText(const QJsonObject &o, const char *key) { return o.value(QLatin1StringView(key)).toString(); }
