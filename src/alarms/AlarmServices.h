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
};
