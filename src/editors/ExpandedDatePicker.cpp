/*
 * Shows a picker's date or time enlarged in a pop-up that writes each edit straight back, and
 * turns a frameless widget into an overlay of another window. The pop-up holds one view with a
 * text field, a calendar for dates and an optional no-date button. An edit in either control is
 * merged into the parent's wall clock, converted to an instant in the display zone and set on the
 * parent; both controls are then reloaded from it. m_showing keeps those reloads from being taken
 * for edits. Without a parent picker, edits go nowhere.
 */
#include "editors/ExpandedDatePicker.h"

#include "editors/DateTimeFieldTyping.h"
#include "editors/EditorDates.h"
#include "editors/KMDCalendarItemEditorController.h"
#include "foundation/dates/DateState.h"
#include "platform/base/Date.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr double kCorner = 5;

} // namespace

// ---- FrameTrackingWindow ----

FrameTrackingWindow::FrameTrackingWindow(QWidget *parent) : QWidget(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
}

void FrameTrackingWindow::automaticallyTrackFrameWithWindow(QWidget *window)
{
    // A null window leaves the parent, the position and any earlier tracking as they were.
    if (!window)
        return;
    QWidget *top = window->window();
    // setParent() hides the widget and makes its position relative to the new parent, so the
    // screen point and the visibility are read first and restored afterwards. With the top level
    // at (100, 50) and this widget at (130, 90), move() gets (30, 40).
    const QPoint screen = mapToGlobal(QPoint(0, 0));
    m_trackingWindow = top;
    // An overlay child of the tracked window: the window system carries it along.
    const bool shown = isVisible();
    setParent(top, Qt::Widget);
    move(top->mapFromGlobal(screen));
    raise();
    if (shown)
        show();
}

QPointF FrameTrackingWindow::trackingOffset() const
{
    if (!m_trackingWindow)
        return {};
    return QPointF(mapToGlobal(QPoint(0, 0)) - m_trackingWindow->mapToGlobal(QPoint(0, 0)));
}

void FrameTrackingWindow::setFrameTopLeftPoint(const QPoint &screenPoint)
{
    // A child is placed in its parent's coordinates, a widget without a parent directly in screen
    // coordinates.
    if (QWidget *p = parentWidget())
        move(p->mapFromGlobal(screenPoint));
    else
        move(screenPoint);
}

// ---- QDPVPDatePickerExpandedView ----

namespace {
// The calendar's top (below the small picker) and its margin to the view's other edges.
constexpr int kCalendarTop = 32;
constexpr int kCalendarMargin = 6;
} // namespace

QDPVPDatePickerExpandedView::QDPVPDatePickerExpandedView(const QSize &size, unsigned elements, bool enableNoDateTime,
                                                         QWidget *parent)
    : QWidget(parent), m_elements(elements), m_enableNoDateTime(enableNoDateTime)
{
    setObjectName(QStringLiteral("expandedView"));
    resize(size);
    const bool date = elements & QDDatePicker::DateElements;
    // One date bit is enough for the date layout, but the time layout needs all the hour and
    // minute bits. When both are present the date layout wins.
    const bool time = (elements & QDDatePicker::HourMinuteElements) == QDDatePicker::HourMinuteElements;
    const auto makeSmall = [this](const QString &format) {
        auto *p = new QDateTimeEdit(this);
        p->setObjectName(QStringLiteral("smallPicker"));
        // The field holds wall-clock values as UTC, so the machine's own zone and its
        // daylight-saving gaps cannot shift them.
        p->setTimeSpec(Qt::UTC);
        p->setDisplayFormat(format);
        new DateTimeFieldTyping(p);
        p->setButtonSymbols(QAbstractSpinBox::NoButtons);
        p->setFrame(false);
        return p;
    };
    if (date) {
        // The date alone, even for a picker that shows the time as well.
        m_smallPicker = makeSmall(QDDatePicker::localeDateFormat());
        m_smallPicker->setGeometry(3, 9, 100, 22);
        m_visualPicker = new QDSubDatePicker(this);
        m_visualPicker->setObjectName(QStringLiteral("visualPicker"));
        m_visualPicker->setGridVisible(false);
        m_visualPicker->setNavigationBarVisible(true);
        m_visualPicker->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // The calendar gets at least what its style needs to show all seven weekdays, six weeks and
        // the month bar; the view grows to hold it (the small picker keeps its place over the
        // clicked picker).
        const QSize calendar = m_visualPicker->minimumSizeHint().expandedTo(QSize(139, 148));
        // With the smallest calendar, 139 by 148, the view becomes at least 151 wide (139 + 12)
        // and 186 high (32 + 148 + 6), which puts the calendar at x = 6.
        resize(std::max(width(), calendar.width() + 2 * kCalendarMargin),
               std::max(height(), kCalendarTop + calendar.height() + kCalendarMargin));
        m_visualPicker->setGeometry((width() - calendar.width()) / 2, kCalendarTop, calendar.width(), calendar.height());
        m_visualPicker->setQdDelegate(this);
        connect(m_visualPicker, &QCalendarWidget::selectionChanged, this, [this] { calendarEdited(); });
    } else if (time) {
        const bool seconds = elements & QDDatePicker::SecondElement;
        QString format = QDDatePicker::localeTimeFormat();
        // Seconds go right after the minutes, so "h:mm AP" becomes "h:mm:ss AP".
        if (seconds)
            format.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
        m_smallPicker = makeSmall(format);
        m_smallPicker->setGeometry(3, 4, 70, 22);
    }
    // Elements that select neither layout leave the view without a text field, so the pointer is
    // checked here and wherever the value is shown.
    if (m_smallPicker)
        connect(m_smallPicker, &QDateTimeEdit::dateTimeChanged, this, [this] { smallPickerEdited(); });
    if (enableNoDateTime) {
        m_noDateButton = new QToolButton(this);
        m_noDateButton->setObjectName(QStringLiteral("noDateButton"));
        m_noDateButton->setAutoRaise(true);
        m_noDateButton->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
        m_noDateButton->setToolTip(QDDatePicker::noDateString());
        // The button sits just right of the text field, which ends at 103 in the date layout and
        // at 73 in the time layout.
        m_noDateButton->setGeometry(m_visualPicker ? 105 : 80, m_visualPicker ? 10 : 6, 18, 18);
        connect(m_noDateButton, &QToolButton::clicked, this, [this] { noDateSelected(); });
    }
    // The handler goes through a QPointer, so a call after the view is gone does nothing. The
    // destructor removes the registration by the token.
    QPointer<QDPVPDatePickerExpandedView> self(this);
    m_token = km::NotificationCenter::defaultCenter().observe(QDPVPShouldCloseExpandedDatePicker, nullptr, this,
                                                              [self](const km::Notification &) {
                                                                  if (self)
                                                                      self->dismissMe();
                                                              });
}

QDPVPDatePickerExpandedView::~QDPVPDatePickerExpandedView()
{
    km::NotificationCenter::defaultCenter().removeObserver(m_token);
}

km::TimeZone QDPVPDatePickerExpandedView::zone() const
{
    // Looked up anew for each edit, so a zone set on the parent while the pop-up is open applies
    // to the next one.
    return m_parent && m_parent->displayTimeZone() ? *m_parent->displayTimeZone() : cachedDefaultTimeZone();
}

void QDPVPDatePickerExpandedView::setDatePicker(QDDatePicker *picker)
{
    // Drops the link to the previous picker first, otherwise its changes would still reload this
    // view. A null picker leaves the controls showing their last value.
    if (m_parentConnection)
        disconnect(m_parentConnection);
    m_parent = picker;
    if (picker)
        m_parentConnection = connect(picker, &QDDatePicker::dateValueChanged, this, [this] { showParentValue(); });
    showParentValue();
}

void QDPVPDatePickerExpandedView::showParentValue()
{
    if (!m_parent || m_showing)
        return;
    // The parent's wall clock (its edit holds it as UTC fields).
    const QDateTime wall = m_parent->dateTime();
    // Setting the controls emits the same signals as a user's edit. The flag makes both edit
    // handlers return, so a reload never writes back to the parent.
    m_showing = true;
    if (m_smallPicker)
        m_smallPicker->setDateTime(wall);
    if (m_visualPicker)
        m_visualPicker->setSelectedDate(wall.date());
    m_showing = false;
}

void QDPVPDatePickerExpandedView::writeToParent(double t)
{
    if (!m_parent)
        return;
    // The flag stays up across both calls, so the parent's change signal does not reload the
    // controls halfway. The control value is read back from the parent, and the reload at the end
    // shows what the parent finally holds.
    m_showing = true;
    m_parent->setDateValue(dateTimeOf(t));
    m_parent->updateControlValue(m_parent->dateValue());
    m_showing = false;
    showParentValue();
}

void QDPVPDatePickerExpandedView::smallPickerEdited()
{
    if (m_showing || !m_parent)
        return;
    // Only the part this view shows is replaced. A parent at 14:30 on the 3rd, edited to the 5th,
    // becomes 14:30 on the 5th; in the time layout, typing 09:15 keeps the 3rd.
    QDateTime wall = m_parent->dateTime();
    const QDateTime edited = m_smallPicker->dateTime();
    if (showsDate())
        wall.setDate(edited.date());
    else
        wall.setTime(edited.time());
    // The wall clock is counted as if it were UTC, then moved to the real instant by the zone. At
    // two hours ahead of UTC, 14:30 on the clock is stored as 12:30 UTC.
    writeToParent(zone().timeFromLocalTime(secondsOf(wall)));
}

void QDPVPDatePickerExpandedView::calendarEdited()
{
    if (m_showing || !m_parent)
        return;
    QDateTime wall = m_parent->dateTime();
    wall.setDate(m_visualPicker->selectedDate());
    writeToParent(zone().timeFromLocalTime(secondsOf(wall)));
}

void QDPVPDatePickerExpandedView::noDateSelected()
{
    if (m_parent) {
        // An invalid QDateTime stands for no date. It bypasses writeToParent(), which takes
        // seconds and has no value for "none".
        m_parent->setDateValue(QDateTime());
        m_parent->updateControlValue(QDateTime());
    }
    dismissMe();
}

void QDPVPDatePickerExpandedView::dismissMe()
{
    // Hides the whole pop-up, of which the view is only the content. Nothing is deleted, so it can
    // be shown again.
    if (QWidget *w = window())
        w->hide();
}

void QDPVPDatePickerExpandedView::subDatePickerChangedDateValueWithADoubleClick(QDSubDatePicker *)
{
    // The date has its own path through selectionChanged, so the double click only has to close.
    dismissMe();
}

void QDPVPDatePickerExpandedView::keyPressEvent(QKeyEvent *event)
{
    // Edits are written as they happen, so Return has nothing left to commit and just closes.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        dismissMe();
        return;
    }
    QWidget::keyPressEvent(event);
}

double QDPVPDatePickerExpandedView::tabRight() const
{
    // The button's right edge is at 105 + 18 = 123 in the date layout, within the fixed 133.
    // Without the button a view 151 wide gets a tab ending at 66.15.
    return m_enableNoDateTime ? 133.0 : 0.45 * (width() - 4);
}

QPainterPath QDPVPDatePickerExpandedView::outlinePath() const
{
    const double W = width(), H = height();
    QPainterPath path;
    // A view with a calendar is at least 186 high, so only one without it can take this branch.
    if (H <= 50) {
        path.addRoundedRect(QRectF(2, 3, W - 4, H - 6), kCorner, kCorner);
        return path;
    }
    // The tab at the top left holds the text picker (and the button), the calendar lies in the
    // full-width part below; each corner a curve from its start through the corner to its end.
    const double t = tabRight();
    const auto corner = [&path](QPointF c, QPointF end) { path.cubicTo(c, end, end); };
    // Runs clockwise from the bottom left: up and over the tab, down its right side to y = 26,
    // then out to the right edge and round the calendar part. The inner corner at (t + 5, 26)
    // stays sharp.
    path.moveTo(2, H - 8);
    path.lineTo(2, 11);
    corner({2, 6}, {7, 6});
    path.lineTo(t, 6);
    corner({t + 5, 6}, {t + 5, 11});
    path.lineTo(t + 5, 26);
    path.lineTo(W - 9, 26);
    corner({W - 4, 26}, {W - 4, 31});
    path.lineTo(W - 4, H - 8);
    corner({W - 4, H - 3}, {W - 9, H - 3});
    path.lineTo(7, H - 3);
    corner({2, H - 3}, {2, H - 8});
    path.closeSubpath();
    return path;
}

void QDPVPDatePickerExpandedView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = outlinePath();
    // The windows' background (light or dark with the palette), then a 1-point light outline.
    painter.fillPath(outline, palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Light), 1));
    painter.drawPath(outline);
}

// ---- QDDatePickerExpandedWindow ----

QDDatePickerExpandedWindow::QDDatePickerExpandedWindow(const QRect &rect, unsigned elements, bool showingNoDate)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("expandedDatePickerWindow"));
    // Lets what lies behind show through outside the view's rounded outline.
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(rect);
    m_view = new QDPVPDatePickerExpandedView(rect.size(), elements, showingNoDate, this);
    m_view->move(0, 0);
    // The view may have grown past the given rectangle to hold its calendar, so the window takes
    // the view's size, not the other way round.
    resize(m_view->size());
}

QDDatePickerExpandedWindow::~QDDatePickerExpandedWindow() = default;

void QDDatePickerExpandedWindow::setParentDatePicker(QDDatePicker *picker)
{
    m_parent = picker;
    m_view->setDatePicker(picker);
}

void QDDatePickerExpandedWindow::setContentRect(const QRect &rect)
{
    // Keeps the requested corner but never shrinks below the view, which would cut off the
    // calendar.
    setGeometry(QRect(rect.topLeft(), rect.size().expandedTo(m_view->size())));
}

void QDDatePickerExpandedWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
    // Focus goes to the text field once the window is up, so the user can type at once.
    if (QWidget *first = m_view->smallPicker())
        first->setFocus(Qt::PopupFocusReason);
}

void QDDatePickerExpandedWindow::orderOut() { hide(); }

bool QDDatePickerExpandedWindow::event(QEvent *event)
{
    // Losing the keyboard ("resign key") closes it, as does a click outside (the pop-up's own).
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        hide();
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Catches a Return that reaches the window itself, for instance when no child has the
        // focus; one that passes through the view is handled there.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            hide();
            return true;
        }
    }
    return QWidget::event(event);
}

void QDDatePickerExpandedWindow::registerFactory()
{
    // Each call builds a new window and hands its ownership to the caller.
    ExpandedDatePickerWindow::setFactory([](const QRect &rect, unsigned elements, bool noDate) {
        return std::make_unique<QDDatePickerExpandedWindow>(rect, elements, noDate);
    });
}
