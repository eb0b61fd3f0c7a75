#include "eventkit/UpdateEKReminderCache.h"

UpdateEKReminderCache::UpdateEKReminderCache() { setName(QStringLiteral("UpdateEKReminderCache")); }

void UpdateEKReminderCache::main()
{
    _registerBackgroundTask();
    updateEKReminderCacheData();
    _endBackgroundTask();
}

void UpdateEKReminderCache::updateEKReminderCacheData() {}
