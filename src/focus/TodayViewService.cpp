/*
 * Offers the Today view to the app services, either presented in a managed window or handed out as
 * a bare widget.
 */
#include "focus/TodayViewService.h"

#include "app/LVWindowManager.h"
#include "focus/KMMenuItemTodayViewController.h"

#include <memory>

void TodayViewService::registerWithAppServices()
{
    km::app::AppServices::shared().setTodayView(std::make_shared<TodayViewService>());
}

void TodayViewService::showToday()
{
    LVWindowManager::sharedManager()->presentWithWindowKeepAliveViewControllerCreation(
        kWindowIdentifier, false, [] { return new KMMenuItemTodayViewController; });
}

// The widget is created without a parent, so the caller has to take ownership.
QWidget *TodayViewService::makeTodayViewController()
{
    return new KMMenuItemTodayViewController;
}
