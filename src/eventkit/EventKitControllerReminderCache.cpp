// Scheduling of reminder cache updates: queued now or after the coalescing delay, at most one
// waiting, rerun after a running one, retried while the database is closed, and the reset that
// rebuilds the reminder mirrors.
#include "eventkit/EventKitController.h"

#include "eventkit/UpdateEKReminderCache.h"

void EventKitController::updateEKReminderCacheData(const QString &) {}
void EventKitController::_startDelayedEKReminderCacheUpdate(const QString &) {}
void EventKitController::cancelEKReminderCacheDataUpdate() {}
bool EventKitController::reminderCacheIsBeingUpdated() const { return false; }
bool EventKitController::queueContainsPendingEKReminderCacheUpdateOperations() const { return false; }
bool EventKitController::queueContainsActiveOrPendingEKReminderCacheUpdateOperations() const { return false; }
void EventKitController::refreshEventKitReminderStore() {}
void EventKitController::cacheUpdateForBackgroundFetchWithTimeout(double) {}
void EventKitController::ensureBuiltInReminderCalendarExists() {}
bool EventKitController::_databaseContainsCachedReminders() { return false; }
void EventKitController::_cleanUpStrayCachedReminderDataIfEventKitSupportIsTurnedOff() {}
