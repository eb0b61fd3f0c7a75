/*
 * Builds the form with one recorder per shortcut and ties each recorder to its settings key. The
 * controls are made once in the constructor, while the note on system-wide shortcuts is filled or
 * hidden each time the pane is about to appear.
 */
#include "preferences/GeneralPreferencesViewController.h"

#include "app/AppShortcuts.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/hotkeys/HotKeys.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

GeneralPreferencesViewController::GeneralPreferencesViewController(QWidget *parent) : PreferencePane(parent)
{
    setObjectName(QStringLiteral("GeneralPreferences"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    shortcutViewForTask = new ShortcutRecorderView(this);
    shortcutViewForEvent = new ShortcutRecorderView(this);
    shortcutViewForNote = new ShortcutRecorderView(this);
    form->addRow(KMLocalizedString(QStringLiteral("New Task:")), shortcutViewForTask);
    form->addRow(KMLocalizedString(QStringLiteral("New Event:")), shortcutViewForEvent);
    form->addRow(KMLocalizedString(QStringLiteral("New Note:")), shortcutViewForNote);
    outer->addWidget(new QLabel(KMLocalizedString(QStringLiteral("System-wide shortcuts")), this));
    outer->addLayout(form);
    // Stays empty until viewWillAppear decides whether it has anything to say.
    m_platformNote = new QLabel(this);
    m_platformNote->setWordWrap(true);
    outer->addWidget(m_platformNote);
    outer->addStretch(1);
    // Must come after the three recorders are created, since it dereferences them.
    awakeFromNib();
}

QString GeneralPreferencesViewController::toolbarItemLabel() const { return KMLocalizedString(QStringLiteral("General")); }

void GeneralPreferencesViewController::awakeFromNib()
{
    shortcutViewForTask->setUserDefaultsKey(AppShortcuts::kNewTask);
    shortcutViewForEvent->setUserDefaultsKey(AppShortcuts::kNewEvent);
    shortcutViewForNote->setUserDefaultsKey(AppShortcuts::kNewNote);
}

void GeneralPreferencesViewController::viewWillAppear()
{
    // Asked at each appearance and not once at construction, so the note matches what the hot key
    // service reports at that time.
    const bool available = km::hotkeys::HotKeys::shared()->available();
    m_platformNote->setText(available ? QString()
                                      : KMLocalizedString(QStringLiteral(
                                            "This desktop offers no system-wide shortcuts: the shortcuts are kept "
                                            "for the main application, but pressing them here does nothing.")));
    // Hidden as well as emptied, so that the layout keeps no room for the blank line.
    m_platformNote->setVisible(!available);
}
