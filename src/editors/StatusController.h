// The status pane of the item editors: the busy status of an event (busy, free, tentative,
// unavailable) and the sensitivity of an event or task (normal, personal, private, confidential),
// each in a pop-up that may offer a not-set item (tag -1). Either selector can be hidden; the
// pane then collapses by the space above the sensitivity row. The busy-status items a calendar
// does not support are disabled when the menu opens.
#pragma once

#include "editors/SubEditorViewController.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>

class QSpacerItem;
class QVBoxLayout;

class StatusController : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(int busyStatus READ busyStatus WRITE setBusyStatus NOTIFY busyStatusChanged)
    Q_PROPERTY(int sensitivity READ sensitivity WRITE setSensitivity NOTIFY sensitivityChanged)
    Q_PROPERTY(uint calendarAvailabilityMask READ calendarAvailabilityMask WRITE setCalendarAvailabilityMask NOTIFY calendarAvailabilityMaskChanged)
    Q_PROPERTY(bool busyStatusExplicitlySet READ busyStatusExplicitlySet WRITE setBusyStatusExplicitlySet NOTIFY busyStatusExplicitlySetChanged)
    Q_PROPERTY(bool showBusyStatusSelector READ showBusyStatusSelector WRITE setShowBusyStatusSelector NOTIFY showBusyStatusSelectorChanged)
    Q_PROPERTY(bool showSensitivitySelector READ showSensitivitySelector WRITE setShowSensitivitySelector NOTIFY showSensitivitySelectorChanged)
public:
    static constexpr int kNotSetTag = -1;
    static constexpr int kSensitivityTopSpace = 6;

    explicit StatusController(QObject *parent = nullptr);
    ~StatusController() override;

    int busyStatus() const { return m_busyStatus; }
    void setBusyStatus(int status);
    int sensitivity() const { return m_sensitivity; }
    void setSensitivity(int sensitivity);
    uint calendarAvailabilityMask() const { return m_mask; }
    void setCalendarAvailabilityMask(uint mask);
    bool busyStatusExplicitlySet() const { return m_explicitlySet; }
    void setBusyStatusExplicitlySet(bool set);
    bool showBusyStatusSelector() const { return m_showBusy; }
    void setShowBusyStatusSelector(bool show);
    bool showSensitivitySelector() const { return m_showSensitivity; }
    void setShowSensitivitySelector(bool show);
    bool includeNilBusyOption() const { return m_nilBusy; }
    void setIncludeNilBusyOption(bool include);
    bool includeNilSensitivityOption() const { return m_nilSensitivity; }
    void setIncludeNilSensitivityOption(bool include);
    bool viewIsCollapsed() const { return m_collapsed; }

    QComboBox *statusPopUp() const { return m_statusPopUp; }
    QComboBox *sensitivityPopUp() const { return m_sensitivityPopUp; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *sensitivityLabel() const { return m_sensitivityLabel; }
    // The space above the sensitivity row (0 while collapsed).
    int sensitivityTopSpace() const;

    // The title of the not-set items: "- Not Set -".
    static QString notSetTitle();
    // Enables the busy-status items by position from the top (bit i of the mask).
    void menuNeedsUpdate();
    void viewBecameActive() override;

signals:
    void busyStatusChanged();
    void sensitivityChanged();
    void calendarAvailabilityMaskChanged();
    void busyStatusExplicitlySetChanged();
    void showBusyStatusSelectorChanged();
    void showSensitivitySelectorChanged();

private:
    void buildView();
    void collapseOrExpand();
    void setNotSetItem(QComboBox *popUp, bool include);
    static void selectTag(QComboBox *popUp, int tag);

    int m_busyStatus = 0;
    int m_sensitivity = 0;
    uint m_mask = 15;
    bool m_explicitlySet = false;
    bool m_showBusy = true;
    bool m_showSensitivity = true;
    bool m_nilBusy = false;
    bool m_nilSensitivity = false;
    bool m_collapsed = false;
    bool m_loaded = false;
    double m_rememberedTopSpace = 0;
    QPointer<QComboBox> m_statusPopUp;
    QPointer<QComboBox> m_sensitivityPopUp;
    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_sensitivityLabel;
    QVBoxLayout *m_layout = nullptr;
    QSpacerItem *m_topSpace = nullptr;
};
