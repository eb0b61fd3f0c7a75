// The three system-wide shortcuts (new task, new event, new note) and the services provider, set
// up once at launch.
#pragma once

#include <QString>

class LVServicesHandler;

class AppShortcuts {
public:
    static inline const QString kNewTask = QStringLiteral("ADGlobalShortcutForNewTask");
    static inline const QString kNewEvent = QStringLiteral("ADGlobalShortcutForNewEvent");
    static inline const QString kNewNote = QStringLiteral("ADGlobalShortcutForNewNote");

    // Registers the shortcuts with the registry of AppServices, in the order task, event, note,
    // then the services provider.
    static void registerShortcutsAndServices();

    // Quick entry for the shortcut's key (task or event): a fresh entry window on every press.
    static void quickEntryForShortcut(const QString &userDefaultsKey);
    // A new note editor window of its own on every press (not kept alive).
    static void newNoteWindow();

    // The registered provider (null before registerShortcutsAndServices).
    static LVServicesHandler *servicesHandler();
};
