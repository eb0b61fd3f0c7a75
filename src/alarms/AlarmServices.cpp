/*
 * Gives one shared alarm controller to the store, to the application's services and, when there is
 * one, to the link, and stops it before quitting.
 */
#include "alarms/AlarmServices.h"

#include "alarms/AlarmNotificationController.h"
#include "app/AppServices.h"
#include "link/KMDistributedController.h"
#include "store/IAlarmRecords.h"

namespace {
bool g_registered = false;
}

void AlarmServices::registerServices()
{
    g_registered = true;
    km::store::IAlarmRecords::setRegistered(AlarmNotificationController::sharedController());
    km::app::AppServices::shared().setAlarms(AlarmNotificationController::sharedControllerPointer());
}

void AlarmServices::registerWithLink(KMDistributedController *link)
{
    if (link)
        link->setAlarmHandler(AlarmNotificationController::sharedControllerPointer());
}

void AlarmServices::finishQueuedWorkBeforeQuit()
{
    // Without registration the controller is not asked for here, so quitting does not set it up.
    if (g_registered)
        AlarmNotificationController::sharedController()->stop();
}
