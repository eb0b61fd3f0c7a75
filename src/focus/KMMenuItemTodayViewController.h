// The content of the status item's Today popover and detached window: the month header with
// navigation, the mini month with an optional heat map of busy days, the quick entry field with a
// live summary, and the focus list of the chosen day below them.
#pragma once

#include "app/TLNavigationController.h"
#include "focus/IMiniMonthView.h"
#include "focus/INLParserAttributedStringGenerator.h"
#include "focus/ITodayViewFilter.h"
#include "platform/base/CancellationToken.h"
#include "platform/base/NotificationCenter.h"
#include "settings/KMSettingsKeys.h"
#include "store/IBXFactory.h"

#include <QPointer>
#include <QString>
#include <memory>

class KMDCalendarFocusDayItemsController;
class KMDMonthContainerView;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QMenu;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class TodayAppearanceHooks;

namespace km {
class TimeZone;
}

class KMMenuItemTodayViewController : public TLViewController {
    Q_OBJECT
    Q_PROPERTY(double monthLabelTop READ monthLabelTop WRITE setMonthLabelTop)
public:
    static inline const QString kStateKey = QString::fromLatin1(KMKey::KMAlmanderMenuState);
    static inline const QString kShowHeatMapKey = QString::fromLatin1(KMKey::KMDMenuShowHeatMap);
    static constexpr int kHeatMapMaxCount = 9;
    static constexpr int kHeatMapMenuTag = 1;
    static constexpr double kQuickEntryMonthLabelTop = 25.0;
    static constexpr double kMonthLabelTop = 6.0;
    static constexpr int kAnimationMs = 200;

    explicit KMMenuItemTodayViewController(QWidget *parent = nullptr);
    ~KMMenuItemTodayViewController() override;

    // ---- lifecycle (the popover calls them through show and hide events) ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // ---- actions ----
    void prevMonth() { _changeMonthBy(-1); }
    void nextMonth() { _changeMonthBy(+1); }
    void gotoToday();
    void showHelp();
    void openAlmander();
    void saveNLP();
    void showEventHeatmapOptionClicked();
    void miniMonthChanged();
    void calendarDayChangedNotification();
    void menuNeedsUpdate(QMenu *menu);
    void updateMonthTitle();
    void generateHeatMap();
    void updateDisplayToToday();
    void _changeMonthBy(int months);

    // ---- quick entry ----
    void controlTextDidChange();
    void doParse();
    void doSave();
    void reset();

    // ---- view state ----
    void restoreState();
    void saveState();

    // Day number (default zone) to the number of events that are not free on that day, from the
    // day of an event's start through the day of its last instant, within [firstDay, lastDay].
    static IMiniMonthView::HeatMap heatMapDictionaryForEvents(const km::store::BXObjectList &events,
                                                              const km::TimeZone &zone, qint64 firstDay,
                                                              qint64 lastDay);

    // ---- outlets ----
    KMDCalendarFocusDayItemsController *focusDayItemsController() const { return m_focus; }
    IMiniMonthView *miniMonthView() const { return m_miniMonth.get(); }
    ITodayViewFilter *filterController() const { return m_filterController.get(); }
    QLabel *monthLabel() const { return m_monthLabel; }
    QLineEdit *nlpTextField() const { return m_nlpTextField; }
    QLabel *resultsTextField() const { return m_resultsTextField; }
    KMDMonthContainerView *monthViewContainer() const { return m_monthViewContainer; }
    QMenu *contextMenuMonth() const { return m_contextMenuMonth; }
    QToolButton *helpButton() const { return m_helpButton; }

    bool isInNLP() const { return m_isInNLP; }
    bool isTask() const { return m_isTask; }
    QString parsedText() const { return m_parsedText; }
    double monthLayoutConstant() const { return m_monthLayoutConstant; }
    double monthLabelTop() const;
    void setMonthLabelTop(double top);
    // The summary field's opacity.
    double resultsAlpha() const;
    // True while a heat map fetch is on its way.
    bool isFetchingHeatMap() const { return !m_heatMapFetchID.isEmpty(); }

private:
    void awakeFromNib();
    void buildView();
    void beginNLP();
    void endNLP();
    void cancelHeatMapFetch();
    void applyHeatMap(const km::store::BXObjectList &events, double rangeStart, double rangeEnd);
    void stopObservingDayChange();

    TodayAppearanceHooks *m_appearanceHooks = nullptr;
    KMDCalendarFocusDayItemsController *m_focus = nullptr;
    std::unique_ptr<IMiniMonthView> m_miniMonth;
    std::shared_ptr<ITodayViewFilter> m_filterController;
    std::unique_ptr<INLParserAttributedStringGenerator> m_nlpGenerator;
    KMDMonthContainerView *m_monthViewContainer = nullptr;
    QLabel *m_monthLabel = nullptr;
    QLineEdit *m_nlpTextField = nullptr;
    QLabel *m_resultsTextField = nullptr;
    QGraphicsOpacityEffect *m_resultsOpacity = nullptr;
    QSpacerItem *m_monthLabelTopLayout = nullptr;
    QVBoxLayout *m_monthLayout = nullptr;
    QMenu *m_contextMenuMonth = nullptr;
    QToolButton *m_helpButton = nullptr;

    bool m_isTask = false;
    bool m_isInNLP = false;
    QString m_parsedText;
    double m_monthLayoutConstant = 0;
    double m_monthLabelTop = kMonthLabelTop;
    km::NotificationCenter::Token m_dayToken = 0;
    QString m_heatMapFetchID;
};
