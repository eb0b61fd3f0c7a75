#include "sync/SyncServices.h"

#include "platform/base/NotificationCenter.h"
#include "sync/SyncOperation.h"
#include "sync/SyncOperationQueue.h"

#include <QCoreApplication>

void SyncServices::registerServices()
{
    static bool registered = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (registered || !app)
        return;
    registered = true;
    km::sync::syncOperationQueue();
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { postApplicationWillTerminate(); });
}

void SyncServices::postApplicationWillTerminate()
{
    km::NotificationCenter::defaultCenter().post(SyncOperation::kApplicationWillTerminateNotification);
}
