// Registers the alarm controller at start-up: the store's alarm records and the application's
// alarm service before the launch, the link's alarm handler once the link exists.
#pragma once

class KMDistributedController;

class AlarmServices {
public:
    // The shared controller (set up now) as the store's km::store::IAlarmRecords and the
    // application's alarm service (main thread).
    static void registerServices();
    // The shared controller as the link's alarm handler; null link: nothing.
    static void registerWithLink(KMDistributedController *link);
    // Before the process ends (main thread): the controller's queued passes and rebuilds are
    // cancelled and the running ones waited for, so none outlives the store or the process's
    // statics. Nothing when the controller was never registered.
    static void finishQueuedWorkBeforeQuit();
};
