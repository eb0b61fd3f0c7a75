/*
 * Builds the status item's menu and connects its entries to a set of replaceable actions.
 * Suspending is the exception: it goes straight to the sync service, which also supplies the check
 * mark, so the menu keeps no state of its own for it. The standard actions hold their targets
 * weakly and can therefore outlive them.
 */
#include "app/StatusMenu.h"

#include "app/AppServices.h"
#include "app/StatusItemController.h"
#include "link/KMDistributedController.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/usernotify/UserNotificationCenter.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

// An action left unset does nothing; calling an empty std::function would throw
// std::bad_function_call.
void run(const std::function<void()> &f)
{
    if (f)
        f();
}

// Tells the user why nothing opens.
void notifyNoMainApplication()
{
    KM_LOG_WARN(QStringLiteral("[StatusMenu] Open Almander: the main application could not be started"));
    km::unotify::UserNotification n;
    n.identifier = StatusMenu::noMainApplicationNotificationIdentifier();
    n.title = KMLocalizedString(QStringLiteral("NoMainApplicationTitle"));
    n.informativeText = KMLocalizedString(QStringLiteral("NoMainApplicationText"));
    km::unotify::UserNotificationCenter::defaultUserNotificationCenter()->deliverNotification(n);
}

} // namespace

QString StatusMenu::noMainApplicationNotificationIdentifier() { return QStringLiteral("Alert-NoMainApplication"); }

StatusMenu::Actions StatusMenu::standardActions(KMDistributedController *link, StatusItemController *statusItem)
{
    Actions a;
    a.openMainApplication = [link = QPointer<KMDistributedController>(link)] {
        // A link that is gone and a launch that fails end in the same notification, so the click
        // never passes without an answer.
        if (!link || !link->launchOppositeApp())
            notifyNoMainApplication();
    };
    a.hide = [statusItem = QPointer<StatusItemController>(statusItem)] {
        if (statusItem)
            statusItem->hide();
    };
    // exit() ends every running loop, an alert's too; quit() would leave a nested loop running.
    a.quit = [] { QCoreApplication::exit(0); };
    return a;
}

StatusMenu::StatusMenu(const QString &versionTitle, Actions actions, QWidget *parent)
    : QMenu(parent), m_actions(std::move(actions))
{
    m_version = addAction(versionTitle);
    // Disabled, because the version is a label and has nothing to trigger.
    m_version->setEnabled(false);
    addSeparator();
    m_suspend = addAction(KMLocalizedString(QStringLiteral("Suspend Sync")));
    m_suspend->setCheckable(true);
    connect(m_suspend, &QAction::triggered, this, [this] {
        km::app::AppServices::shared().sync().suspendSync();
        // Qt flips the check mark by itself before triggered() arrives. Reading the state back
        // makes the mark show what the sync reports, even if the call changed nothing.
        menuNeedsUpdate();
    });
    m_open = addAction(KMLocalizedString(QStringLiteral("Open Almander")));
    connect(m_open, &QAction::triggered, this, [this] { run(m_actions.openMainApplication); });
    m_hide = addAction(KMLocalizedString(QStringLiteral("Hide")));
    connect(m_hide, &QAction::triggered, this, [this] { run(m_actions.hide); });
    // Decided once, at construction: without the action there is no entry, and
    // importCalendarFileItem() returns null. The settings entry below follows the same rule.
    if (m_actions.importCalendarFile) {
        m_import = addAction(KMLocalizedString(QStringLiteral("Import Calendar File\u2026")));
        connect(m_import, &QAction::triggered, this, [this] { run(m_actions.importCalendarFile); });
    }
    if (m_actions.showSettings) {
        m_settings = addAction(KMLocalizedString(QStringLiteral("Settings\u2026")));
        connect(m_settings, &QAction::triggered, this, [this] { run(m_actions.showSettings); });
    }
    addSeparator();
    m_quit = addAction(KMLocalizedString(QStringLiteral("Quit")));
    connect(m_quit, &QAction::triggered, this, [this] { run(m_actions.quit); });
    // The suspended state can change while the menu is closed, so it is read again at each
    // opening.
    connect(this, &QMenu::aboutToShow, this, &StatusMenu::menuNeedsUpdate);
}

void StatusMenu::menuNeedsUpdate()
{
    m_suspend->setChecked(km::app::AppServices::shared().sync().suspended());
}
