/*
 * Shows one month as a small grid of days and turns presses, menu commands and drops on a day into
 * selections, notifications, new items, day colours and new item dates. The model holds the month
 * and its first weekday, the options hold the look; painting and hit testing both build their
 * layout from these and the widget's size, so a press lands on the day that was drawn there. The
 * selected range follows the associated calendar view, or the presses when the view is on its own.
 * Because the range is clipped to the visible grid, a change of month or first weekday fetches it
 * again.
 */
#include "calendarviews/KMDMiniMonthView.h"

#include "calendarviews/KMDBaseCalendarViewController.h"
#include "calendarviews/KMDCalendarView.h"
#include "calendarviews/KMDColorHandler.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

using namespace km::datetime;

namespace {

constexpr unsigned kMonthYearFormatterType = 23; // "MMMM yyyy"

} // namespace

KMDMiniMonthView::KMDMiniMonthView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("miniMonthView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    m_tapTimer.setSingleShot(true);
    connect(&m_tapTimer, &QTimer::timeout, this, [this] {
        // Copied and cleared before the tap is sent, so a press handled during the notification
        // finds no old date waiting.
        const std::optional<km::Date> date = m_pendingTapDate;
        m_pendingTapDate.reset();
        singleTapWithDate(date);
    });
    // Starts on the month that contains today.
    const QDate today = MiniMonthModel::dateForTime(km::Date::now().seconds());
    rebuildGrid(MiniMonthModel::startOfDate(QDate(today.year(), today.month(), 1)));
    // The first column follows the setting as soon as it changes, here or in the other program.
    m_firstDayToken = KMDefaultKeys::sharedGroupDefaults()->addObserver(
        QStringLiteral("KMFirstDayOfMonthView"), this,
        [this](const QString &, const QVariant &, const QVariant &) { firstWeekdaySettingChanged(); });
    m_reloadToken = km::NotificationCenter::defaultCenter().observe(
        QStringLiteral("KMReloadSettings"), nullptr, this,
        [this](const km::Notification &) { firstWeekdaySettingChanged(); });
}

// Both observers of the settings end here, possibly one after the other for a single change; the
// comparison makes the second call do nothing. The shown month stays, only its columns move.
void KMDMiniMonthView::firstWeekdaySettingChanged()
{
    const MiniMonthModel next =
        MiniMonthModel::forMonth(m_model.firstTimeInMonth, MiniMonthModel::firstWeekdayFromSettings());
    if (next.firstWeekday == m_model.firstWeekday && next.firstTimeInView == m_model.firstTimeInView)
        return;
    m_model = next;
    updateSelectedRangeBasedOffAssociatedCalendar();
    // The preferred height uses the model's row count, which can change with the first column, so
    // the layout is told as well as the painting.
    updateGeometry();
    update();
}

// The observer callbacks capture this view, so they are taken off before it goes. A zero token
// means that no observation was made.
KMDMiniMonthView::~KMDMiniMonthView()
{
    KMDefaultKeys::sharedGroupDefaults()->removeObserver(m_firstDayToken);
    if (m_reloadToken)
        km::NotificationCenter::defaultCenter().removeObserver(m_reloadToken);
    if (m_rangeToken)
        km::NotificationCenter::defaultCenter().removeObserver(m_rangeToken);
}

void KMDMiniMonthView::rebuildGrid(double firstOfMonth)
{
    m_model = MiniMonthModel::forMonth(firstOfMonth, MiniMonthModel::firstWeekdayFromSettings());
}

void KMDMiniMonthView::setFirstTimeInMonth(double time)
{
    // The comparison uses the month built from the time, not the time itself, so asking for the
    // month already shown changes nothing.
    const MiniMonthModel next = MiniMonthModel::forMonth(time, MiniMonthModel::firstWeekdayFromSettings());
    if (next.firstTimeInMonth == m_model.firstTimeInMonth && next.firstWeekday == m_model.firstWeekday)
        return;
    m_model = next;
    updateSelectedRangeBasedOffAssociatedCalendar();
    update();
}

// Sets the highlighted span. If either end is kNone both are cleared, so no half-open range is
// ever stored.
void KMDMiniMonthView::setSelectedRangeStartingEnding(double start, double end)
{
    if (start == m_selectedStart && end == m_selectedEnd)
        return;
    if (start == kNone || end == kNone) {
        m_selectedStart = m_selectedEnd = kNone;
    } else {
        // Cut to the days in the grid: with a grid from 30 March to 3 May, a range from 28 March
        // to 2 April is kept as 30 March to 2 April. The end may reach the end of the last visible
        // day.
        m_selectedStart = std::max(start, m_model.firstTimeInView);
        m_selectedEnd = std::min(end, endOfDayInTimeZone(cachedDefaultTimeZone(), lastTimeInView()));
    }
    update();
}

// Gives the first selected day at the present time of day: with 3 May selected and a clock at
// 14:20, 3 May 14:20. With no selection it is simply now.
km::Date KMDMiniMonthView::displayedDate() const
{
    if (m_selectedStart == kNone)
        return km::Date::now();
    return km::Date(timeWithTimeOfDayFrom(cachedDefaultTimeZone(), m_selectedStart, km::Date::now().seconds()));
}

// Selects the whole day around the date in the default zone, from its beginning to its end.
void KMDMiniMonthView::setDisplayedDate(km::Date date)
{
    const km::TimeZone zone = cachedDefaultTimeZone();
    setSelectedRangeStartingEnding(beginningOfDayInTimeZone(zone, date.seconds()),
                                   endOfDayInTimeZone(zone, date.seconds()));
}

void KMDMiniMonthView::setMargin(double margin)
{
    m_options.margin = margin;
    update();
}

void KMDMiniMonthView::setHeatMapDictionaryWithMaxCount(const std::optional<MiniMonthHeatMap> &counts,
                                                         unsigned maxCount)
{
    if (!counts || counts != m_heatMap) {
        m_heatMap = counts;
        m_heatMax = maxCount;
    }
    update();
}

// Follows another calendar view, or none when null. The old observation ends before the pointer
// changes, so at most one is active, and the range is taken over at once instead of at the next
// notification.
void KMDMiniMonthView::setAssociatedCalendarView(KMDBaseCalendarViewController *view)
{
    if (view == m_associated)
        return;
    auto &center = km::NotificationCenter::defaultCenter();
    if (m_rangeToken)
        center.removeObserver(m_rangeToken);
    m_rangeToken = 0;
    m_associated = view;
    if (view) {
        m_rangeToken = center.observe(CalendarViewVisibleDateRangeDidChange, view, this,
                                      [this](const km::Notification &n) {
                                          // The view is held weakly, so the sender is checked
                                          // against the one followed now.
                                          if (m_associated && n.sender == m_associated.data())
                                              updateSelectedRangeBasedOffAssociatedCalendar();
                                      });
    }
    updateSelectedRangeBasedOffAssociatedCalendar();
}

// Copies the followed view's visible range; with no view, or a range that lacks an end, the
// selection is cleared.
void KMDMiniMonthView::updateSelectedRangeBasedOffAssociatedCalendar()
{
    if (!m_associated) {
        setSelectedRangeStartingEnding(kNone, kNone);
        return;
    }
    const BXCalendarDateRange range = m_associated->visibleDateRange();
    if (!range.fromDate() || !range.toDate()) {
        setSelectedRangeStartingEnding(kNone, kNone);
        return;
    }
    setSelectedRangeStartingEnding(range.fromDate()->seconds(), range.toDate()->seconds());
}

void KMDMiniMonthView::setShowISOWeekNumbers(bool show)
{
    if (show == m_options.showISOWeekNumbers)
        return;
    m_options.showISOWeekNumbers = show;
    // The height calculation takes the options into account, so a change to this one asks the
    // parent layout to measure again.
    updateGeometry();
    update();
}

void KMDMiniMonthView::setSingleColumn(bool on)
{
    m_options.singleColumn = on;
    updateGeometry();
    update();
}

void KMDMiniMonthView::setShowsNonMonthDays(bool on)
{
    m_options.showsNonMonthDays = on;
    update();
}

void KMDMiniMonthView::setShowsToday(bool on)
{
    m_options.showsToday = on;
    update();
}

void KMDMiniMonthView::setOnMyOwn(bool on)
{
    m_options.onMyOwn = on;
    update();
}

void KMDMiniMonthView::setShowsMonthName(bool on)
{
    m_options.showsMonthName = on;
    update();
}

void KMDMiniMonthView::setDraggedOnTime(double time)
{
    // Drag moves arrive for small pointer steps; only a change of day repaints.
    if (time == m_draggedOnTime)
        return;
    m_draggedOnTime = time;
    update();
}

double KMDMiniMonthView::heightWithWidth(double width) const
{
    return MiniMonthLayout::heightWithWidth(width, m_options, m_model.rowCount);
}

// Rounded up so that a fraction of a pixel is not cut from the last row: 180.2 becomes 181.
int KMDMiniMonthView::heightForWidth(int width) const
{
    return int(std::ceil(heightForWidth(double(width))));
}

QSize KMDMiniMonthView::sizeHint() const
{
    return QSize(220, int(std::ceil(heightForWidth(220.0))));
}

// Built anew for each use from the current size, options and model, so there is no stored layout
// to go stale after a resize.
MiniMonthLayout KMDMiniMonthView::currentLayout() const
{
    return MiniMonthLayout(QSizeF(width(), height()), m_options, m_model);
}

double KMDMiniMonthView::timeAtPoint(const QPointF &point, bool daysOnly) const
{
    return currentLayout().timeAtPoint(point, daysOnly);
}

// Paints the month name, the weekday letters and then the cells, whose rectangles, colours and
// texts the layout has worked out beforehand.
void KMDMiniMonthView::paintEvent(QPaintEvent *)
{
    if (width() == 0 || height() == 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The background stays clear (translucent widget): the month area's colour shows through.
    const MiniMonthLayout layout = currentLayout();
    // A widget too small for its margins and rows can leave cells without size; nothing is painted
    // then.
    if (layout.rowHeight() <= 0 || layout.colWidth() <= 0)
        return;

    const auto formatter = KMDateFormatterCacheController::sharedController()->formatterForType(kMonthYearFormatterType);
    QFont base = font();
    if (m_options.showsMonthName && formatter) {
        QFont title = base;
        // QFont does not accept a pixel size of zero or less, so a very small widget falls back to
        // 1. The other fonts below do the same.
        title.setPixelSize(std::max(1, layout.titleFontSize()));
        p.setFont(title);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(layout.titleRect(), Qt::AlignCenter | Qt::TextSingleLine,
                   formatter->stringFromDate(km::Date(m_model.firstTimeInMonth)));
    }
    {
        QFont letters = base;
        letters.setBold(true);
        letters.setPixelSize(std::max(1, int(std::lround(layout.titleFontSize() * 0.7))));
        p.setFont(letters);
        p.setPen(QColor::fromRgbF(0.333f, 0.333f, 0.333f));
        const QStringList symbols = formatter ? formatter->veryShortWeekdaySymbols() : QStringList();
        const auto weekdays = m_model.headerWeekdays();
        for (int c = 0; c < 7; ++c) {
            // The header weekdays count from 1 and the symbols from 0, so weekday 1 takes the
            // symbol at index 0. Without exactly seven symbols the letters stay blank.
            const QString letter = symbols.size() == 7 ? symbols.at(weekdays[c] - 1) : QString();
            p.drawText(layout.letterRect(c), Qt::AlignCenter | Qt::TextSingleLine, letter);
        }
    }

    // Four fonts around the layout's size: at a size of 12 the day numbers use 11, plain or bold,
    // the big one 13 and the week numbers 9.
    QFont normal = base, bold = base, big = base, week = base;
    normal.setPixelSize(std::max(1, layout.fontSize() - 1));
    bold.setPixelSize(std::max(1, layout.fontSize() - 1));
    bold.setBold(true);
    big.setPixelSize(std::max(1, layout.fontSize() + 1));
    big.setBold(true);
    week.setPixelSize(std::max(1, layout.fontSize() - 3));
    const double textOffset = 0; // day numbers are centred vertically in their cells

    MiniMonthState state;
    state.today = beginningOfDayInTimeZone(cachedDefaultTimeZone(), km::Date::now().seconds());
    state.selectedRangeStartTime = m_selectedStart;
    state.selectedRangeEndTime = m_selectedEnd;
    state.draggedOnTime = m_draggedOnTime;
    // Points into the member for the length of this paint; null means no heat map.
    state.heatMap = m_heatMap ? &*m_heatMap : nullptr;
    state.heatMax = m_heatMax;

    // Remembers whether the first cell of the current row is hidden, in which case the row gets no
    // week number. This needs each row's cells to come together, column 0 first.
    bool skipRowWeek = false;
    for (const CellStyle &s : layout.cellStyles(state, textOffset)) {
        if (s.column == 0)
            skipRowWeek = s.hidden;
        // Drawn before the hidden test, so the line that marks the selection also runs under
        // hidden days.
        if (s.selectionLine)
            p.fillRect(*s.selectionLine, s.selectionColor);
        if (s.hidden)
            continue;
        if (s.heatDrawn) {
            // Today's heat is a filled disc inside a red ring instead of a rounded square. The
            // disc is 1 smaller on each side so that the ring stays visible. The layout has to
            // supply todayRing whenever it sets this flag.
            if (s.heatIsTodayDisc) {
                p.setPen(QPen(MiniMonthLayout::redColor(), 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(*s.todayRing);
                p.setPen(Qt::NoPen);
                p.setBrush(s.heatColor);
                p.drawEllipse(s.todayRing->adjusted(1, 1, -1, -1));
            } else {
                QPainterPath path;
                path.addRoundedRect(s.heatRect.adjusted(1, 1, -1, -1), 4, 4);
                p.fillPath(path, s.heatColor);
            }
        }
        if (s.ownOutline) {
            QPainterPath path;
            path.addRoundedRect(s.heatRect.adjusted(1, 1, -1, -1), 4, 4);
            p.strokePath(path, QPen(Qt::black, 2));
        }
        // Painted over the heat colour and the outline but before the number, which has to stay
        // readable on top.
        if (s.disc) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.discColor);
            p.drawEllipse(s.discRect);
        }
        p.setFont(s.font == CellStyle::Font::Big ? big : s.font == CellStyle::Font::Bold ? bold : normal);
        p.setPen(s.textColor);
        p.drawText(s.textRect, Qt::AlignCenter | Qt::TextSingleLine, s.text);
        if (!s.weekNumber.isEmpty() && !skipRowWeek) {
            p.setFont(week);
            p.setPen(QColor::fromRgbF(0.667f, 0.667f, 0.667f));
            p.drawText(s.weekNumberRect, Qt::AlignCenter | Qt::TextSingleLine, s.weekNumber);
        }
    }
}

// Sorts a press into a menu request, a day press or neither. A day press updates the view's own
// selection if it is on its own, emits dayClicked, and then goes to exactly one of the custom
// action, the immediate tap or the delayed tap.
void KMDMiniMonthView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier))) {
        // An ignored event travels on to the parent widget, which can then offer its own menu.
        if (!supportsContextualMenu()) {
            event->ignore();
            return;
        }
        showContextMenu(event->position(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Kept for the notification, which may be posted only after the delay.
    m_lastTappedPoint = event->position();
    const double t = timeAtPoint(event->position(), true);
    if (t == kNone)
        return;
    if (m_options.onMyOwn) {
        const QDate day = MiniMonthModel::dateForTime(t);
        // The month changes before the day is selected, since the selection is clipped to the
        // current grid. Pressing 2 May in April's grid first shows May and then selects 2 May.
        if (!m_model.isInMonth(day))
            setFirstTimeInMonth(MiniMonthModel::startOfDate(QDate(day.year(), day.month(), 1)));
        setDisplayedDate(km::Date(t));
    }
    emit dayClicked(t);
    // A custom action takes the place of the tap notification.
    if (m_action) {
        m_action();
        return;
    }
    // In a single column the tap is sent at once, with no wait for a double click.
    if (m_options.singleColumn) {
        singleTapWithDate(km::Date(t));
        return;
    }
    // A first press starts the delay; the later presses of a multi-click do nothing more.
    if (m_tapTimer.isActive())
        return;
    m_pendingTapDate = km::Date(t);
    // With an interval of 400 ms, presses at 0 and 200 ms give one tap at 400 ms, for the day of
    // the first press. An override, when set, replaces the platform's interval.
    m_tapTimer.start(m_tapDelayOverride.value_or(QGuiApplication::styleHints()->mouseDoubleClickInterval()));
}

void KMDMiniMonthView::contextMenuEvent(QContextMenuEvent *event)
{
    // Opened from mousePressEvent; a keyboard menu request opens it at the centre of the grid.
    if (!supportsContextualMenu()) {
        event->ignore();
        return;
    }
    // The press has already opened the menu; accepting here keeps the same request from reaching
    // the parent and opening another.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    const QPointF point = currentLayout().calendarRect().center();
    showContextMenu(point, mapToGlobal(point.toPoint()));
    event->accept();
}

// Announces a tap with its day, the pressed point as text such as "{12.5, 40}" and this view. A
// tap without a date is sent with no details, and not at all in single-column mode.
void KMDMiniMonthView::singleTapWithDate(std::optional<km::Date> date)
{
    auto &center = km::NotificationCenter::defaultCenter();
    if (date) {
        QVariantMap info;
        info.insert(QStringLiteral("date"), QVariant::fromValue(*date));
        info.insert(QStringLiteral("lastTappedPoint"),
                    QStringLiteral("{%1, %2}").arg(m_lastTappedPoint.x()).arg(m_lastTappedPoint.y()));
        info.insert(QStringLiteral("view"), QVariant::fromValue(static_cast<QObject *>(this)));
        center.post(m_options.singleColumn ? MiniMonthDayTappedSingle : MiniMonthDayTapped, nullptr, info);
    } else if (!m_options.singleColumn) {
        center.post(MiniMonthDayTapped, nullptr);
    }
}

// The menu needs an editor delegate and is not offered in single-column mode.
bool KMDMiniMonthView::supportsContextualMenu() const
{
    return !m_options.singleColumn && m_editorDelegate;
}

QMenu *KMDMiniMonthView::prepareContextMenuAtPoint(const QPointF &point)
{
    if (!supportsContextualMenu())
        return nullptr;
    // The controller is made at the first request and kept, because popup returns while the menu
    // is still open.
    if (!m_menuController) {
        m_menuController = std::make_unique<EmptyMenuController>();
        m_menuController->setDelegate(this, this);
    }
    m_menuController->setMenuPoint(point);
    m_menuController->setSelectedTime(timeAtPoint(point, false));
    // Runs after the point and the time are set, so the items are checked against this request and
    // not the one before.
    m_menuController->validateMenuItems();
    return m_menuController->menu();
}

void KMDMiniMonthView::showContextMenu(const QPointF &point, const QPoint &globalPos)
{
    if (QMenu *menu = prepareContextMenuAtPoint(point))
        menu->popup(globalPos);
}

// Tells the menu which commands this view can carry out now. Colouring a day needs no editor, so
// it is always available; commands not listed are refused.
bool KMDMiniMonthView::implementsCommand(Command command) const
{
    switch (command) {
    case Command::CreateNewEvent:
    case Command::CreateNewTask:
        // Without editors a new item could not be shown: the items stay disabled.
        return m_editorDelegate != nullptr && KMDBaseCalendarViewController::hasEditorFactory();
    case Command::ColorDay:
    case Command::RemoveColorDay:
        return true;
    default:
        return false;
    }
}

// Asks the delegate for an editor popover anchored to a 1 by 1 rectangle at the menu's point. The
// selected time names the day, and the exact-time flag is off.
void KMDMiniMonthView::newItem(const QString &entityName, EmptyMenuController *controller)
{
    if (!m_editorDelegate)
        return;
    m_editorDelegate->showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        entityName, this, QRect(controller->menuPoint().toPoint(), QSize(1, 1)), 2,
        km::Date(controller->selectedTime()), false);
}

void KMDMiniMonthView::createNewEvent(EmptyMenuController *controller)
{
    newItem(QStringLiteral("KMCalEvent"), controller);
}

void KMDMiniMonthView::createNewTask(EmptyMenuController *controller)
{
    newItem(QStringLiteral("KMCalTask"), controller);
}

void KMDMiniMonthView::colorDay(EmptyMenuController *controller)
{
    const double time = controller->selectedTime();
    // The day's stored colour, if there is one, becomes the dialog's starting colour.
    KMDColorHandler::pickNewColorFromViewRelativeToRectCurrentColorForDate(
        this, QRect(controller->menuPoint().toPoint(), QSize(1, 1)), KMDColorHandler::colorForTime(time),
        km::Date(time));
}

void KMDMiniMonthView::removeColorDay(EmptyMenuController *controller)
{
    KMDColorHandler::removeColorForTime(controller->selectedTime());
}

// ---- drops ----

bool KMDMiniMonthView::acceptsDraggedData(const QMimeData *data) const
{
    // Whole transferred items are accepted as well as identifiers, which is why performDrop asks
    // identifiersOfDraggedData for both forms.
    return data && (data->hasFormat(AlmanderID::kPasteboardType) || data->hasFormat(BXCalendarItemTransfer::kCalendarItemType));
}

void KMDMiniMonthView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDraggedData(event->mimeData())) {
        event->ignore();
        return;
    }
    // The enter is accepted even where no day lies under the pointer. Refusing it would stop the
    // move events, and the drag could then not reach a day further in.
    const double day = timeAtPoint(event->position(), true);
    setDraggedOnTime(day);
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void KMDMiniMonthView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDraggedData(event->mimeData())) {
        event->ignore();
        return;
    }
    const double day = timeAtPoint(event->position(), true);
    // Set before the test, so the highlight also goes away when the pointer moves onto the title
    // or a hidden day.
    setDraggedOnTime(day);
    if (day == kNone) {
        event->ignore();
        return;
    }
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void KMDMiniMonthView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDraggedOnTime(kNone);
    QWidget::dragLeaveEvent(event);
}

void KMDMiniMonthView::dropEvent(QDropEvent *event)
{
    if (performDrop(event))
        event->accept();
    else
        event->ignore();
}

// Gives the dragged items the day under the pointer and tells whether that worked; dropEvent
// accepts or ignores the event accordingly.
bool KMDMiniMonthView::performDrop(QDropEvent *event)
{
    // Done first so that the highlight is gone on every way out.
    setDraggedOnTime(kNone);
    if (!acceptsDraggedData(event->mimeData()))
        return false;
    const double day = timeAtPoint(event->position(), true);
    // A title row or a hidden day: no day to give the items.
    if (day == kNone)
        return false;
    const km::TimeZone zone = cachedDefaultTimeZone();
    // Noon stands for the day: it is far enough from both midnights that a clock change of an hour
    // leaves it on the same date.
    const double noon = noonInTimeZone(zone, day);
    double origin = kNone;
    KMDCalendarView *source = KMDCalendarView::calendarViewSourceOf(event);
    if (source) {
        // Read and then cleared before any decision, so a refused drop leaves no origin behind for
        // the next one. A drop on the day the drag started from is refused.
        const double sourceOrigin = source->dragOriginTime();
        source->setDragOriginTime(kNone);
        if (sourceOrigin != kNone && isSameDayInTimeZone(zone, sourceOrigin, noon))
            return false;
        origin = sourceOrigin;
    }
    const QList<AlmanderID> ids = KMDCalendarView::identifiersOfDraggedData(event->mimeData(), true);
    const unsigned mask = KMDCalendarView::dropOperationMask(event->possibleActions(), event->modifiers(), ids);
    KMCalendarItemDropOnDateHandler handler(ids);
    handler.setDroppedDate(km::Date(noon));
    handler.setDragOriginDate(km::Date(origin));
    handler.setDragOperation(mask);
    // The handler's delegate is the calendar view the items came from, not this view; for a drag
    // from elsewhere none is set.
    if (source)
        handler.setDelegate(source, source);
    if (!handler.assignNewDates())
        return false;
    // A mask of exactly Copy is reported as a copy, everything else as a move, as in
    // KMDCalendarView::handleDrop.
    event->setDropAction(mask == KMCalendarItemDropOnDateHandler::kDragOperationCopy ? Qt::CopyAction : Qt::MoveAction);
    return true;
}
