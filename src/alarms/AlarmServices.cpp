#include "alarms/AlarmServices.h"

#include "alarms/AlarmNotificationController.h"
#include "app/AppServices.h"
#include "link/KMDistributedController.h"
#include "store/IAlarmRecords.h"

void AlarmServices::registerServices()
{
    km::store::IAlarmRecords::setRegistered(AlarmNotificationController::sharedController());
    km::app::AppServices::shared().setAlarms(AlarmNotificationController::sharedControllerPointer());
}

void AlarmServices::registerWithLink(KMDistributedController *link)
{
    if (link)
        link->setAlarmHandler(AlarmNotificationController::sharedControllerPointer());
}
