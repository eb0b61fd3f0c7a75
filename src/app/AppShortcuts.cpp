/*
 * Connects the global shortcuts for a new task, event and note to quick entry and the note editor,
 * and registers the services handler.
 */
#include "app/AppShortcuts.h"

#include "app/AppServices.h"
#include "app/GlobalShortcutRegistry.h"
#include "app/LVServicesHandler.h"
#include "app/LVWindowManager.h"

#include <QApplication>
#include <QWidget>
#include <QUuid>

namespace {
LVServicesHandler *g_servicesHandler = nullptr;
}

void AppShortcuts::registerShortcutsAndServices()
{
    km::app::IGlobalShortcutRegistry &registry = km::app::AppServices::shared().globalShortcuts();
    // The handlers ask AppServices when the shortcut is pressed, so a service registered after
    // this call is still found.
    registry.registerGlobalShortcutWithUserDefaultsKeyHandler(kNewTask, [] { quickEntryForShortcut(kNewTask); });
    registry.registerGlobalShortcutWithUserDefaultsKeyHandler(kNewEvent, [] { quickEntryForShortcut(kNewEvent); });
    registry.registerGlobalShortcutWithUserDefaultsKeyHandler(kNewNote, [] { newNoteWindow(); });
    // Created once and owned by the application object; a repeated call registers the same handler
    // again.
    if (!g_servicesHandler)
        g_servicesHandler = new LVServicesHandler(qApp);
    LVServicesHandler::registerServicesProvider(g_servicesHandler, LVServicesHandler::kServicesProviderName);
}

void AppShortcuts::quickEntryForShortcut(const QString &userDefaultsKey)
{
    km::app::AppServices::shared().quickEntry().showForShortcutIdentifier(userDefaultsKey);
}

void AppShortcuts::newNoteWindow()
{
    // A new UUID per call gives each note window an identifier of its own. The editor is made
    // inside the callback, which returns null when no editor is registered.
    QWidget *window = LVWindowManager::sharedManager()->presentWithWindowKeepAliveViewControllerCreation(
        QUuid::createUuid().toString(QUuid::WithoutBraces), false,
        [] { return km::app::AppServices::shared().noteEditor().makeNoteEditorController(); });
    // The shortcut was pressed in another application: the new window comes to the front.
    if (window) {
        window->raise();
        window->activateWindow();
    }
}

LVServicesHandler *AppShortcuts::servicesHandler() { return g_servicesHandler; }
