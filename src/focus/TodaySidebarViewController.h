// The "Today" tab of a sidebar: a header strip with a Today/Tomorrow chooser above the focus list
// of the chosen day. Its calendar and tag filter lives in the shared settings and is shared by all
// open sidebars: a change in one is applied there at once and announced, and the others reload it
// the next time they are shown.
#pragma once

#include "app/TLNavigationController.h"
#include "focus/ITodayViewFilter.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMSettingsKeys.h"

#include <QIcon>
#include <QString>
#include <memory>

class KMDCalendarFocusDayItemsController;
class QButtonGroup;
class TodayAppearanceHooks;

class TodaySidebarViewController : public TLViewController {
    Q_OBJECT
public:
    static inline const QString kFilterStateKey = QString::fromLatin1(KMKey::KMSidebarFilterState);
    static inline const QString kFilterChangedNotification = QStringLiteral("KMDSidebarFilterChangedNotification");
    static constexpr int kTag = 3;
    static constexpr int kHeaderHeight = 30;

    explicit TodaySidebarViewController(QWidget *parent = nullptr);
    ~TodaySidebarViewController() override;

    // ---- tab item ----
    QString title() const { return windowTitle(); }
    QIcon icon() const { return m_icon; }
    QString tooltip() const { return toolTip(); }
    int tag() const { return kTag; }

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void calendarDayChangedNotification();
    void takeDayFromSegmentedControl();
    // ---- filter delegate ----
    void eventFilterChanged();
    void taskFilterChanged();
    void notifyFilterChanged();
    void filterChangedNotificationHandler() { m_refilterOnDisplay = true; }

    void restoreFilterState();
    void saveFilterState();

    KMDCalendarFocusDayItemsController *focusDayItemsController() const { return m_focus; }
    ITodayViewFilter *filterController() const { return m_filterController.get(); }
    QWidget *headerView() const { return m_headerView; }
    QButtonGroup *dayChooserSegmentedControl() const { return m_dayChooser; }
    bool refilterOnDisplay() const { return m_refilterOnDisplay; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void awakeFromNib();
    void applyDayOfSegment(int segment);
    void layoutSubviews();
    void observeFilterChanges();

    TodayAppearanceHooks *m_appearanceHooks = nullptr;
    KMDCalendarFocusDayItemsController *m_focus = nullptr;
    std::shared_ptr<ITodayViewFilter> m_filterController;
    QWidget *m_headerView = nullptr;
    QButtonGroup *m_dayChooser = nullptr;
    QIcon m_icon;
    bool m_refilterOnDisplay = false;
    km::NotificationCenter::Token m_dayToken = 0;
    km::NotificationCenter::Token m_filterToken = 0;
};
