// The Calendar pane: the default calendar of new events (a calendar selector over the pop-up's
// menu, made once and kept), the week set-up rule (set-up tag 2 forces the week view's first day
// to its tag-2 item and locks it), the first weekday of the month grids and the mini month, the
// event alarm sound try-out and the work hours sheet. Other controls are bound to their settings.
#pragma once

#include "editors/KMDCalendarSelector.h"
#include "preferences/PreferencePane.h"
#include "preferences/WorkHoursPreferencesController.h"

#include <QPointer>
#include <memory>

class QComboBox;
class QMenu;
class QPushButton;

class CalendarPreferencesViewController : public PreferencePane, public CalendarSelectorDelegate {
    Q_OBJECT
public:
    static inline const QString kSoundKey = QStringLiteral("KMAlarmNotificationNotificationSoundDefault");

    explicit CalendarPreferencesViewController(QWidget *parent = nullptr);
    ~CalendarPreferencesViewController() override;

    QString preferenceIdentifier() const override { return QStringLiteral("CalendarPreferences"); }
    QIcon toolbarItemImage() const override { return paneImage(QStringLiteral("Calendar_Settings")); }
    QString toolbarItemLabel() const override;
    void viewWillAppear() override;
    void viewDidAppear() override;

    void calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *selector, const AlmanderID &identifier) override;
    void weekSetupOptionChanged();
    void alarmSoundSelected();
    void editHours();
    void applyFDOWLogic();

    // The pop-up's shown item (the calendar the menu marks).
    QAction *selectedCalendarItem() const { return m_selectedItem; }

    QPointer<QPushButton> defaultCalendarPopup;
    QPointer<QComboBox> weekViewFDOWPopup;
    QPointer<QComboBox> weekSetupPopup;
    QPointer<QComboBox> monthViewFDOWPopup;
    QPointer<QComboBox> alarmSoundPopup;
    std::unique_ptr<KMDCalendarSelector> calendarSelector;
    QPointer<WorkHoursPreferencesController> workHoursController;

private:
    void selectItemInPopup(QAction *item);
    QMenu *m_calendarMenu;
    QPointer<QAction> m_selectedItem;
};

// Binds a pop-up whose items carry integer tags to an integer setting: the item of the stored
// tag is shown, and choosing an item stores its tag.
void bindPopupToIntegerSetting(QComboBox *popup, const QString &key);
// The same for "KMFirstDayOfMonthView", shown as the month grids read it.
void bindFirstDayOfMonthPopup(QComboBox *popup);
// Shows the item with the tag and stores it, as the user's choice would.
void choosePopupTag(QComboBox *popup, int tag);
