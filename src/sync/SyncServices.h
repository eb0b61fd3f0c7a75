// What the sync area registers at start-up: the application's quit as the notice running sync
// operations cancel themselves on. The operation classes of the account types are registered by
// their services (SyncOperation::registerOperationClass); an account of an unregistered type gets
// no operation.
#pragma once

class SyncServices {
public:
    // Main thread, once the application exists; later calls do nothing.
    static void registerServices();
    // Posts SyncOperation::kApplicationWillTerminateNotification (what the application's
    // aboutToQuit does once registered). Main thread.
    static void postApplicationWillTerminate();
};
