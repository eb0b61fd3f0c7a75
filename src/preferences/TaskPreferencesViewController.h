// The Task pane: the project and calendar of new tasks (system reminders included, "reminders://"),
// the icon of the built-in task calendar and the task alarm sound try-out. Every change of the
// default project is logged with the call stack, as the project of new tasks matters to sync.
#pragma once

#include "preferences/ProjectPreferencesPane.h"

class QComboBox;

class TaskPreferencesViewController : public ProjectPreferencesPane {
    Q_OBJECT
public:
    static inline const QString kCalendarKey = QStringLiteral("KMDefaultTaskCalendarID_URL");
    static inline const QString kProjectKey = QStringLiteral("KMDefaultProjectTasks");
    static inline const QString kSoundKey = QStringLiteral("KMAlarmNotificationNotificationSoundTaskDefault");

    explicit TaskPreferencesViewController(QWidget *parent = nullptr);

    QString preferenceIdentifier() const override { return QStringLiteral("TaskPreferences"); }
    QIcon toolbarItemImage() const override { return paneImage(QStringLiteral("Task_Settings")); }
    QString toolbarItemLabel() const override;
    void viewWillAppear() override { buildProjectPopup(); }

    void alarmSoundChanged();
    void groupMenuItemControllerDidSelectItemWithIDUnderCalendarID(KMGroupMenuItemController *controller,
                                                                  const AlmanderID &identifier,
                                                                  const km::ostore::ObjectID &calendarID) override;

    QPointer<QComboBox> alarmSoundPopup;

protected:
    KMCalCalendar *builtInCalendar() const override;
    KMGroupList projectGroups() const override;
    bool includeNoneItem() const override { return false; }
    void _getDefaultProjectAndSyncAccount() override;
};
