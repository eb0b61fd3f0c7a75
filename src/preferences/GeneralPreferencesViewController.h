// The General pane: the recorders of the three system-wide shortcuts (new task, new event, new
// note), and a line saying so when this desktop offers no system-wide hot keys.
#pragma once

#include "preferences/PreferencePane.h"
#include "preferences/ShortcutRecorderView.h"

#include <QPointer>

class QLabel;

class GeneralPreferencesViewController : public PreferencePane {
    Q_OBJECT
public:
    explicit GeneralPreferencesViewController(QWidget *parent = nullptr);

    QString preferenceIdentifier() const override { return QStringLiteral("GeneralPreferences"); }
    QIcon toolbarItemImage() const override { return paneImage(QStringLiteral("GeneralPreferences")); }
    QString toolbarItemLabel() const override;
    void viewWillAppear() override;

    // Gives the three recorders their keys (done once the controls exist).
    void awakeFromNib();

    QPointer<ShortcutRecorderView> shortcutViewForTask;
    QPointer<ShortcutRecorderView> shortcutViewForEvent;
    QPointer<ShortcutRecorderView> shortcutViewForNote;
    QLabel *platformNote() const { return m_platformNote; }

private:
    QLabel *m_platformNote;
};
