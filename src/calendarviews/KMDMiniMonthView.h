// A small month calendar: month title, weekday letters and four to six weeks with today, a
// selected span, a heat map of busy days and ISO week numbers. In following mode the selection
// mirrors an associated calendar view's visible range; in own mode (onMyOwn) a click selects the
// day and moves to its month. A click sends the action, or posts "MiniMonthDayTapped" (after the
// double-click interval) / "MiniMonthDayTappedSingle" (single-column, at once); Ctrl+click and
// right click open the empty-spot menu. Geometry lives in MiniMonthLayout; paint walks its cell
// styles. Times are absolute seconds; kNone is none. Main thread.
#pragma once

#include "calendarviews/EmptyMenuController.h"
#include "calendarviews/KMDBaseCalendarViewController.h"
#include "calendarviews/MiniMonthLayout.h"
#include "platform/base/Date.h"
#include "platform/base/NotificationCenter.h"

#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>


inline const QString MiniMonthDayTapped = QStringLiteral("MiniMonthDayTapped");
inline const QString MiniMonthDayTappedSingle = QStringLiteral("MiniMonthDayTappedSingle");

class KMDMiniMonthView : public QWidget, public EmptyMenuControllerDelegate {
    Q_OBJECT
public:
    static constexpr double kNone = MiniMonthState::kNone;

    explicit KMDMiniMonthView(QWidget *parent = nullptr);
    ~KMDMiniMonthView() override;

    double firstTimeInMonth() const { return m_model.firstTimeInMonth; }
    void setFirstTimeInMonth(double time);
    double firstTimeInView() const { return m_model.firstTimeInView; }
    double lastTimeInView() const { return m_model.lastTimeInView(); }
    int rowCount() const { return m_model.rowCount; }
    static constexpr int columnCount() { return 7; }
    const MiniMonthModel &model() const { return m_model; }

    double selectedRangeStartTime() const { return m_selectedStart; }
    double selectedRangeEndTime() const { return m_selectedEnd; }
    void setSelectedRangeStartingEnding(double start, double end);

    // The selected start day at the current time of day; setting it selects that whole day.
    km::Date displayedDate() const;
    void setDisplayedDate(km::Date date);

    double margin() const { return m_options.margin; }
    void setMargin(double margin);
    const std::optional<MiniMonthHeatMap> &heatMapDictionary() const { return m_heatMap; }
    unsigned heatMax() const { return m_heatMax; }
    void setHeatMapDictionaryWithMaxCount(const std::optional<MiniMonthHeatMap> &counts, unsigned maxCount);

    KMDBaseCalendarViewController *editorDelegate() const { return m_editorDelegate; }
    void setEditorDelegate(KMDBaseCalendarViewController *delegate) { m_editorDelegate = delegate; }
    KMDBaseCalendarViewController *associatedCalendarView() const { return m_associated; }
    void setAssociatedCalendarView(KMDBaseCalendarViewController *view);
    void updateSelectedRangeBasedOffAssociatedCalendar();

    // Target and action: called when a day is clicked (in own mode after selecting it).
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    bool hasAction() const { return bool(m_action); }

    bool showISOWeekNumbers() const { return m_options.showISOWeekNumbers; }
    void setShowISOWeekNumbers(bool show);
    bool singleColumn() const { return m_options.singleColumn; }
    void setSingleColumn(bool on);
    bool showsNonMonthDays() const { return m_options.showsNonMonthDays; }
    void setShowsNonMonthDays(bool on);
    bool showsToday() const { return m_options.showsToday; }
    void setShowsToday(bool on);
    bool onMyOwn() const { return m_options.onMyOwn; }
    void setOnMyOwn(bool on);
    bool showsMonthName() const { return m_options.showsMonthName; }
    void setShowsMonthName(bool on);

    // The day under a drag (drawn as the drop target); kNone for none.
    double draggedOnTime() const { return m_draggedOnTime; }
    void setDraggedOnTime(double time);

    std::array<int, 2> weekendColumns() const { return m_model.weekendColumns(); }
    static double heightForWidth(double width) { return MiniMonthLayout::heightForWidth(width); }
    double heightWithWidth(double width) const;
    bool hasHeightForWidth() const override { return !m_options.singleColumn; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The layout of the current size.
    MiniMonthLayout currentLayout() const;
    double timeAtPoint(const QPointF &point, bool daysOnly) const;
    QPointF lastTappedPoint() const { return m_lastTappedPoint; }

    bool supportsContextualMenu() const;
    EmptyMenuController *emptyMenuController() const { return m_menuController.get(); }
    // Posts the tap notification of the date (none: the dateless tap).
    void singleTapWithDate(std::optional<km::Date> date);
    // The delay before a single tap is reported (the double-click interval unless set).
    void setSingleTapDelayForTesting(int ms) { m_tapDelayOverride = ms; }
    bool hasPendingTap() const { return m_tapTimer.isActive(); }

    // EmptyMenuControllerDelegate
    bool implementsCommand(Command command) const override;
    void createNewEvent(EmptyMenuController *controller) override;
    void createNewTask(EmptyMenuController *controller) override;
    void colorDay(EmptyMenuController *controller) override;
    void removeColorDay(EmptyMenuController *controller) override;

    // Prepares the empty-spot menu for a point (what a right click shows); nullptr without menu.
    QMenu *prepareContextMenuAtPoint(const QPointF &point);

signals:
    // A click hit a day (after any own-mode selection).
    void dayClicked(double time);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Dragged events, tasks and notes (identifiers or calendar items) dropped on a day move there,
    // or are copied with Ctrl; a drop off the day cells is refused.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuildGrid(double firstOfMonth);
    // "KMFirstDayOfMonthView" changed or the settings were reloaded: the grid of the same month
    // is laid out again from the new first weekday.
    void firstWeekdaySettingChanged();
    void newItem(const QString &entityName, EmptyMenuController *controller);
    void showContextMenu(const QPointF &point, const QPoint &globalPos);
    bool acceptsDraggedData(const QMimeData *data) const;
    bool performDrop(QDropEvent *event);

    MiniMonthOptions m_options;
    MiniMonthModel m_model;
    double m_selectedStart = kNone;
    double m_selectedEnd = kNone;
    double m_draggedOnTime = kNone;
    std::optional<MiniMonthHeatMap> m_heatMap;
    unsigned m_heatMax = 0;
    QPointer<KMDBaseCalendarViewController> m_editorDelegate;
    QPointer<KMDBaseCalendarViewController> m_associated;
    km::NotificationCenter::Token m_rangeToken = 0;
    km::NotificationCenter::Token m_reloadToken = 0;
    quint64 m_firstDayToken = 0;
    std::function<void()> m_action;
    QPointF m_lastTappedPoint;
    std::unique_ptr<EmptyMenuController> m_menuController;
    QTimer m_tapTimer;
    std::optional<km::Date> m_pendingTapDate;
    std::optional<int> m_tapDelayOverride;
};
