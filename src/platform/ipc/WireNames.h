// Bus names, object paths, interfaces and members spoken between the helper and the main
// application. The names derive from the two bundle identifiers (build settings).
#pragma once

#include <QString>

namespace km::ipc {

// Well-known bus names.
QString helperServiceName();                 // the helper's bundle identifier
QString mainServiceName();                   // the main application's bundle identifier

// "/a/b/c" for "a.b.c"; characters not allowed in an object path become '_'.
QString objectPathForBundleID(const QString &bundleID);
QString helperObjectPath();                  // exports Basic + Helper
QString mainObjectPath();                    // exports Basic + Main

QString basicInterface();                    // "<main id>.Basic"
QString helperInterface();                   // "<main id>.Helper"
QString mainInterface();                     // "<main id>.Main"

// The error every refused caller receives.
inline constexpr char AccessDeniedError[] = "org.freedesktop.DBus.Error.AccessDenied";

namespace member {
// Basic
inline constexpr char ProcessWithChangeDictionary[] = "ProcessWithChangeDictionary";     // a{sv}
inline constexpr char DatabaseWillClose[] = "DatabaseWillClose";
inline constexpr char DatabaseRefreshed[] = "DatabaseRefreshed";
inline constexpr char DelayNextEKReminderCacheUpdate[] = "DelayNextEKReminderCacheUpdate";
inline constexpr char SetSuspendEKCacheUpdates[] = "SetSuspendEKCacheUpdates";           // b
inline constexpr char StartEKReminderCacheUpdate[] = "StartEKReminderCacheUpdate";
inline constexpr char RefreshWithKey[] = "RefreshWithKey";                               // s
inline constexpr char RefreshWeather[] = "RefreshWeather";
inline constexpr char EKSettingsChanged[] = "EKSettingsChanged";
inline constexpr char EKReminderSettingsChanged[] = "EKReminderSettingsChanged";
inline constexpr char GetVersionInfo[] = "GetVersionInfo";                               // -> s
inline constexpr char SyncStartedNotification[] = "SyncStartedNotification";             // s
inline constexpr char SyncEndedNotification[] = "SyncEndedNotification";
// Helper
inline constexpr char RemoveScheduledNotificationWithAlarmIdentifier[] =
    "RemoveScheduledNotificationWithAlarmIdentifier";                                    // s
inline constexpr char RefreshHelperPreferences[] = "RefreshHelperPreferences";
inline constexpr char ResetAlarms[] = "ResetAlarms";
inline constexpr char ResetAlarmsWithOptions[] = "ResetAlarmsWithOptions";               // bbb
inline constexpr char ResetEKAlarms[] = "ResetEKAlarms";
inline constexpr char SyncAccountWithObjectURI[] = "SyncAccountWithObjectURI";           // su
inline constexpr char SyncAllAccountsWithBehavior[] = "SyncAllAccountsWithBehavior";     // u
inline constexpr char SyncSubscribedCalendars[] = "SyncSubscribedCalendars";
inline constexpr char UpdateAutoSyncWithMinutes[] = "UpdateAutoSyncWithMinutes";         // i
inline constexpr char IsSynching[] = "IsSynching";                                       // -> b
inline constexpr char EvernoteAuthenticateStateChange[] = "EvernoteAuthenticateStateChange";
// Main
inline constexpr char CheckForUpdate[] = "CheckForUpdate";
inline constexpr char OpenWithAlmanderIDString[] = "OpenWithAlmanderIDString";           // s
inline constexpr char OpenSyncAccountLoginWithSyncObjectURI[] =
    "OpenSyncAccountLoginWithSyncObjectURI";                                             // s
} // namespace member

} // namespace km::ipc
