// What the sync area registers at start-up: the application sync controller (the store's account
// services, the link's sync handler, the application's sync service) and the application's quit
// as the notice running sync operations cancel themselves on. The operation classes of the account types are registered by
// their services (SyncOperation::registerOperationClass); an account of an unregistered type gets
// no operation.
#pragma once

class SyncServices {
public:
    // Main thread, once the application exists and before the link and the status menu start;
    // later calls do nothing.
    static void registerServices();
    // Posts SyncOperation::kApplicationWillTerminateNotification (what the application's
    // aboutToQuit does once registered). Main thread.
    static void postApplicationWillTerminate();
};
