/*
 * Connects the shared sync controller to the store, the application services and the link, and
 * turns Qt's aboutToQuit into the notification that sync operations listen for.
 */
#include "sync/SyncServices.h"

#include "app/AppServices.h"
#include "link/KMDistributedController.h"
#include "platform/base/NotificationCenter.h"
#include "sync/ApplicationSyncController.h"
#include "sync/SyncOperation.h"
#include "sync/SyncOperationQueue.h"

#include <QCoreApplication>

void SyncServices::registerServices()
{
    static bool registered = false;
    QCoreApplication *app = QCoreApplication::instance();
    // A call made before the application object exists leaves the flag unset, so a later call can
    // still register.
    if (registered || !app)
        return;
    registered = true;
    km::sync::syncOperationQueue();
    // The controller answers the store, the link, the status menu and the notification delegate.
    std::shared_ptr<ApplicationSyncController> controller = ApplicationSyncController::sharedSyncController();
    if (controller) {
        km::store::ISyncAccountServices::setRegistered(controller.get());
        km::app::AppServices::shared().setSync(controller);
        // Only the link handler depends on a connected session bus; the two registrations above
        // are made without one.
        if (QDBusConnection::sessionBus().isConnected())
            KMDistributedController::sharedInstance()->setSyncHandler(controller);
    }
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { postApplicationWillTerminate(); });
}

void SyncServices::postApplicationWillTerminate()
{
    km::NotificationCenter::defaultCenter().post(SyncOperation::kApplicationWillTerminateNotification);
}
