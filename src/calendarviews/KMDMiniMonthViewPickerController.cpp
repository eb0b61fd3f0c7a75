/*
 * Builds a small date picker and keeps its month grid, title and delegate in step. The constructor
 * only creates and connects the widgets; the first show event positions the grid and attaches the
 * click action. Programmatic moves, Today and the month buttons all go through showDate, which
 * leaves the delegate alone, while a day click comes back through miniMonthChanged. The grid holds
 * the current selection: clicks and month steps leave m_selectedDate as the owner last set it.
 */
#include "calendarviews/KMDMiniMonthViewPickerController.h"

#include "calendarviews/KMDMiniMonthView.h"
#include "foundation/dates/KMDateFormatter.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr unsigned kMonthYearFormat = 23; // "MMMM yyyy"

} // namespace

KMDMiniMonthViewPickerController::KMDMiniMonthViewPickerController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KMDMiniMonthViewPickerController"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(2);
    auto *header = new QHBoxLayout;
    m_previousMonth = new QToolButton(this);
    m_previousMonth->setObjectName(QStringLiteral("previousMonth"));
    m_previousMonth->setArrowType(Qt::LeftArrow);
    m_previousMonth->setAutoRaise(true);
    m_monthLabel = new QLabel(this);
    m_monthLabel->setObjectName(QStringLiteral("monthLabel"));
    m_monthLabel->setAlignment(Qt::AlignCenter);
    QFont bold = m_monthLabel->font();
    bold.setBold(true);
    m_monthLabel->setFont(bold);
    m_todayButton = new QPushButton(KMLocalizedString(QStringLiteral("Today")), this);
    m_todayButton->setObjectName(QStringLiteral("todayButton"));
    m_todayButton->setFlat(true);
    m_nextMonth = new QToolButton(this);
    m_nextMonth->setObjectName(QStringLiteral("nextMonth"));
    m_nextMonth->setArrowType(Qt::RightArrow);
    m_nextMonth->setAutoRaise(true);
    header->addWidget(m_previousMonth);
    header->addWidget(m_monthLabel, 1);
    header->addWidget(m_todayButton);
    header->addWidget(m_nextMonth);
    layout->addLayout(header);
    m_miniMonthView = new KMDMiniMonthView(this);
    // In own mode a click selects the day in the grid itself; the picker associates no calendar
    // view for it to mirror.
    m_miniMonthView->setOnMyOwn(true);
    m_miniMonthView->setShowsMonthName(false);
    m_miniMonthView->setMinimumSize(210, 150);
    layout->addWidget(m_miniMonthView, 1);
    m_noDateButton = new QPushButton(KMLocalizedString(QStringLiteral("No Date")), this);
    m_noDateButton->setObjectName(QStringLiteral("noDateButton"));
    m_noDateButton->setFlat(true);
    layout->addWidget(m_noDateButton, 0, Qt::AlignHCenter);
    connect(m_previousMonth, &QToolButton::clicked, this, &KMDMiniMonthViewPickerController::previousMonth);
    connect(m_nextMonth, &QToolButton::clicked, this, &KMDMiniMonthViewPickerController::nextMonth);
    connect(m_todayButton, &QPushButton::clicked, this, &KMDMiniMonthViewPickerController::todayClicked);
    connect(m_noDateButton, &QPushButton::clicked, this, &KMDMiniMonthViewPickerController::noDateClicked);
}

// Before loading, the date is only stored and viewDidLoad picks it up. Passing none later leaves
// the grid on its previous day, so selectedDate() and the highlighted day can differ.
void KMDMiniMonthViewPickerController::setSelectedDate(std::optional<km::Date> date)
{
    m_selectedDate = date;
    if (m_loaded && date)
        showDate(*date);
}

void KMDMiniMonthViewPickerController::viewDidLoad()
{
    // showEvent calls this on every showing; without the guard each reopening would move the grid
    // back to m_selectedDate.
    if (m_loaded)
        return;
    m_loaded = true;
    showDate(m_selectedDate.value_or(km::Date::now()));
    // The grid selects the clicked day before it calls the action, so miniMonthChanged can read
    // that day from displayedDate.
    m_miniMonthView->setAction([this] { miniMonthChanged(); });
    m_miniMonthView->setShowISOWeekNumbers(
        KMDefaultKeys::sharedGroupDefaults()->boolForKey(QStringLiteral("KMShowISOWeekNumbers")));
}

void KMDMiniMonthViewPickerController::viewWillAppear()
{
    updateMonthTitle();
    // setShowNoDate only stores its flag, so a change made while the picker is visible takes
    // effect at the next showing.
    m_noDateButton->setVisible(m_showNoDate);
}

void KMDMiniMonthViewPickerController::showEvent(QShowEvent *event)
{
    // Loading comes first because the title is formatted from the day that showDate selects.
    viewDidLoad();
    viewWillAppear();
    QWidget::showEvent(event);
}

void KMDMiniMonthViewPickerController::showDate(km::Date date)
{
    m_miniMonthView->setDisplayedDate(date);
    const QDate day = MiniMonthModel::dateForTime(date.seconds());
    // The grid takes the start of the month's first day: for 17 May that is 1 May at the start of
    // the day.
    m_miniMonthView->setFirstTimeInMonth(MiniMonthModel::startOfDate(QDate(day.year(), day.month(), 1)));
    // Changing the month re-derives the selection: select the day again.
    m_miniMonthView->setDisplayedDate(date);
    // Must follow the final selection, since the title is read back from the displayed day.
    updateMonthTitle();
}

// Steps from the displayed day, so a shortened day is not restored: 31 January forward gives 28
// February in a common year, and back again gives 28 January.
void KMDMiniMonthViewPickerController::stepMonth(int months)
{
    const km::Date shown = m_miniMonthView->displayedDate();
    const QDate day = MiniMonthModel::dateForTime(shown.seconds());
    // QDate::addMonths keeps the day where it exists, else the month's last day.
    const QDate moved = day.addMonths(months);
    // A result outside QDate's range leaves the grid and title as they were.
    if (!moved.isValid())
        return;
    // Seconds elapsed since the day began, carried over to the new day; 14:30 on an ordinary day
    // is 52200.
    const double timeOfDay = shown.seconds() - MiniMonthModel::startOfDate(day);
    showDate(km::Date(MiniMonthModel::startOfDate(moved) + timeOfDay));
}

void KMDMiniMonthViewPickerController::previousMonth()
{
    stepMonth(-1);
}

void KMDMiniMonthViewPickerController::nextMonth()
{
    stepMonth(1);
}

void KMDMiniMonthViewPickerController::todayClicked()
{
    showDate(km::Date::now());
}

void KMDMiniMonthViewPickerController::noDateClicked()
{
    if (m_delegate)
        m_delegate->didSelectDatePicker(std::nullopt, this);
}

void KMDMiniMonthViewPickerController::miniMonthChanged()
{
    updateMonthTitle();
    if (m_delegate)
        m_delegate->didSelectDatePicker(m_miniMonthView->displayedDate(), this);
}

void KMDMiniMonthViewPickerController::updateMonthTitle()
{
    // Without a formatter the title is cleared rather than left showing an earlier month.
    const auto formatter = KMDateFormatterCacheController::sharedController()->formatterForType(kMonthYearFormat);
    m_monthLabel->setText(formatter ? formatter->stringFromDate(m_miniMonthView->displayedDate()) : QString());
}
