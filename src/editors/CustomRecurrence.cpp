/*
 * Lets the user build a repeat rule in an overlay window and hands it to a delegate. The pickers
 * hold parts of the rule as lists: updateInterfaceToReflectState carries them to the widgets, and
 * the click handlers read the widgets back. One of the controller's two setup methods must come
 * first; it builds the window through loadView and fills the pickers, which are then swapped as
 * the frequency changes. OK copies the fields that the chosen frequency uses, tells the delegate
 * and closes, while Cancel leaves the stored day and month fields as they were.
 */
#include "editors/CustomRecurrence.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Name of the dynamic property that holds a toggle's number. A widget without it reads as 0, so
// real tags have to be other than 0.
const char *kTagProperty = "tag";

// One entry of an nth-weekday rule. Weekdays count from 1 for Sunday, so nthDay(3, 2) is the
// second Tuesday, and a week of -1 means the last one.
QVariantMap nthDay(int weekday, int week)
{
    return {{QStringLiteral("dayOfTheWeek"), weekday}, {QStringLiteral("weekNumber"), week}};
}

// Sorted and without duplicates, so that the result can be compared directly with the lists in
// CustomRecurrenceSets: entries for 7, 1 and 7 give {1, 7}.
QList<int> weekdaysOf(const QVariant &nth)
{
    QList<int> out;
    for (const QVariant &v : nth.toList())
        out << v.toMap().value(QStringLiteral("dayOfTheWeek")).toInt();
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void selectItemWithTag(QComboBox *popUp, int tag)
{
    // A tag the pop-up does not have leaves its selection as it was.
    const int index = popUp->findData(tag);
    if (index >= 0)
        popUp->setCurrentIndex(index);
}

} // namespace

// These three lists must stay ascending, because showNthState compares them with the sorted output
// of weekdaysOf.
QList<int> CustomRecurrenceSets::weekendSet() { return {1, 7}; }
QList<int> CustomRecurrenceSets::weekdaySet() { return {2, 3, 4, 5, 6}; }
QList<int> CustomRecurrenceSets::everydaySet() { return {1, 2, 3, 4, 5, 6, 7}; }

// ---- base ----

QWidget *KMDCustomRecurrencePicker::viewWithTag(int tag) const
{
    // The search covers this picker's own descendants, so weekly, monthly and yearly toggles can
    // share the numbers from 101 up without clashing.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->property(kTagProperty).toInt() == tag)
            return w;
    return nullptr;
}

QAbstractButton *KMDCustomRecurrencePicker::addToggle(const QString &title, int tag)
{
    if (!m_group) {
        m_group = new QButtonGroup(this);
        // The group is not exclusive, since a rule may name several days or months at once.
        m_group->setExclusive(false);
    }
    auto *b = new QPushButton(title, this);
    b->setCheckable(true);
    b->setFlat(true);
    b->setFixedSize(26, 22);
    b->setProperty(kTagProperty, tag);
    m_group->addButton(b, tag);
    return b;
}

QAbstractButton *KMDCustomRecurrencePicker::buttonWithTag(int tag, const char *method) const
{
    QWidget *w = viewWithTag(tag);
    auto *button = qobject_cast<QAbstractButton *>(w);
    // A missing tag gives null without a word; only a widget of the wrong type is logged. Callers
    // skip null and go on with the next tag.
    if (!button && w)
        KM_LOG_ERROR(QStringLiteral("%1 Found unexpected view type (%2) with tag %3")
                         .arg(QLatin1String(method), QLatin1String(w->metaObject()->className()))
                         .arg(tag));
    return button;
}

// Tags are the value plus 100, so a checked button 103 yields 3. Walking the tags upwards gives an
// ascending list.
QVariantList KMDCustomRecurrencePicker::readButtons(int first, int last, const char *method) const
{
    QVariantList out;
    for (int tag = first; tag <= last; ++tag) {
        QAbstractButton *button = buttonWithTag(tag, method);
        if (!button)
            continue;
        if (button->isChecked())
            out << tag - 100;
    }
    return out;
}

void KMDCustomRecurrencePicker::showButtons(const QVariantList &values, int first, int last, const char *method)
{
    QSet<int> on;
    for (const QVariant &v : values)
        on.insert(v.toInt());
    // Buttons whose value is not in the list are switched off, and values outside the range are
    // ignored. setChecked does not emit clicked, so showing a state never runs the handlers that
    // read it back.
    for (int tag = first; tag <= last; ++tag) {
        QAbstractButton *button = buttonWithTag(tag, method);
        if (!button)
            continue;
        button->setChecked(on.contains(tag - 100));
    }
}

// ---- daily ----

KMDCustomDailyRecurrencePicker::KMDCustomDailyRecurrencePicker(QWidget *parent) : KMDCustomRecurrencePicker(parent)
{
    setObjectName(QStringLiteral("dailyView"));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(L("day(s)"), this));
}

// ---- weekly ----

KMDCustomWeeklyRecurrencePicker::KMDCustomWeeklyRecurrencePicker(QWidget *parent) : KMDCustomRecurrencePicker(parent)
{
    setObjectName(QStringLiteral("weeklyView"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(2);
    const char *names[] = {"S", "M", "T", "W", "T", "F", "S"};
    // Button 101 is Sunday and 107 Saturday, which matches the weekday numbers 1 to 7 used in the
    // rule.
    for (int i = 0; i < 7; ++i) {
        QAbstractButton *b = addToggle(QString::fromLatin1(names[i]), 101 + i);
        layout->addWidget(b);
        connect(b, &QAbstractButton::clicked, this, [this] { dowButtonPressed(); });
    }
}

// All seven buttons are read again at each click, so the list follows what is shown instead of
// being patched day by day.
void KMDCustomWeeklyRecurrencePicker::dowButtonPressed() { m_days = readButtons(101, 107, "-[KMDCustomWeeklyRecurrencePicker dowButtonPressed:]"); }

void KMDCustomWeeklyRecurrencePicker::updateInterfaceToReflectState()
{
    showButtons(m_days, 101, 107, "-[KMDCustomWeeklyRecurrencePicker updateInterfaceToReflectState]");
}

// ---- monthly ----

QWidget *KMDCustomMonthlyRecurrencePicker::nthRow()
{
    auto *row = new QWidget(this);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    m_qualifier = new QComboBox(row);
    m_qualifier->setObjectName(QStringLiteral("nthQualifierField"));
    const std::pair<const char *, int> weeks[] = {{"first", 1}, {"second", 2}, {"third", 3}, {"fourth", 4}, {"fifth", 5}, {"last", -1}};
    for (const auto &[title, tag] : weeks)
        m_qualifier->addItem(L(title), tag);
    m_day = new QComboBox(row);
    m_day->setObjectName(QStringLiteral("nthDayField"));
    const char *days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i)
        m_day->addItem(L(days[i]), i + 1);
    m_day->insertSeparator(m_day->count());
    // These three stand for groups of days. Their tags lie outside 1 to 7, so they cannot be taken
    // for a single weekday.
    m_day->addItem(L("day"), 100);
    m_day->addItem(L("weekday"), 101);
    m_day->addItem(L("weekend day"), 102);
    h->addWidget(m_qualifier);
    h->addWidget(m_day);
    connect(m_qualifier, &QComboBox::activated, this, [this] { nthQualifierSelected(); });
    connect(m_day, &QComboBox::activated, this, [this] { nthDaySelected(); });
    return row;
}

KMDCustomMonthlyRecurrencePicker::KMDCustomMonthlyRecurrencePicker(QWidget *parent) : KMDCustomRecurrencePicker(parent)
{
    setObjectName(QStringLiteral("monthlyView"));
    auto *layout = new QVBoxLayout(this);
    m_radios = new QButtonGroup(this);
    auto *each = new QRadioButton(L("Each"), this);
    auto *onThe = new QRadioButton(L("On the"), this);
    // The ids tell the rule in force: 1 means days of the month, 2 the nth weekday.
    // interfaceIsUsingNthWeekdayRule tests for 2.
    m_radios->addButton(each, 1);
    m_radios->addButton(onThe, 2);
    each->setChecked(true);
    layout->addWidget(each);
    auto *grid = new QGridLayout;
    grid->setSpacing(1);
    for (int day = 1; day <= 31; ++day) {
        QAbstractButton *b = addToggle(QString::number(day), 100 + day);
        // Seven days to a row: day 31 lands in row 4, column 2, both counted from 0.
        grid->addWidget(b, (day - 1) / 7, (day - 1) % 7);
        connect(b, &QAbstractButton::clicked, this, [this] { domButtonPressed(); });
    }
    layout->addLayout(grid);
    layout->addWidget(onThe);
    layout->addWidget(nthRow());
    connect(m_radios, &QButtonGroup::idClicked, this, [this] { monthlyRecurrenceTypeChanged(); });
}

// Used by the yearly picker, which lays out its own widgets. No radio buttons are made on this
// path, and the methods that use m_radios check for that.
KMDCustomMonthlyRecurrencePicker::KMDCustomMonthlyRecurrencePicker(YearlyLayout, QWidget *parent)
    : KMDCustomRecurrencePicker(parent)
{
}

void KMDCustomMonthlyRecurrencePicker::setNthWeekDaysOfTheMonth(const QVariant &nth) { m_nth = nth; }

bool KMDCustomMonthlyRecurrencePicker::interfaceIsUsingNthWeekdayRule() const
{
    return m_radios && m_radios->checkedId() == 2;
}

void KMDCustomMonthlyRecurrencePicker::setInterfaceIsUsingNthWeekdayRule(bool nth)
{
    if (m_radios)
        m_radios->button(nth ? 2 : 1)->setChecked(true);
}

void KMDCustomMonthlyRecurrencePicker::domButtonPressed()
{
    // Clicking a day implies "Each", so the user need not pick the radio button first. m_nth keeps
    // its value; when OK is pressed the radio button decides which of the two counts.
    setInterfaceIsUsingNthWeekdayRule(false);
    _updateDaysOfMonthArrayFromInterface();
}

void KMDCustomMonthlyRecurrencePicker::nthQualifierSelected()
{
    setInterfaceIsUsingNthWeekdayRule(true);
    _updateVarsBasedOnMonthlyRecurrenceType();
}

void KMDCustomMonthlyRecurrencePicker::nthDaySelected()
{
    setInterfaceIsUsingNthWeekdayRule(true);
    _updateVarsBasedOnMonthlyRecurrenceType();
}

void KMDCustomMonthlyRecurrencePicker::monthlyRecurrenceTypeChanged() { _updateVarsBasedOnMonthlyRecurrenceType(); }

void KMDCustomMonthlyRecurrencePicker::_updateDaysOfMonthArrayFromInterface()
{
    m_days = readButtons(101, 131, "-[KMDCustomMonthlyRecurrencePicker _updateDaysOfMonthArrayFromInterface]");
}

void KMDCustomMonthlyRecurrencePicker::_updateNthWeekdayVarsBasedFromInterface()
{
    const int week = m_qualifier->currentData().toInt();
    // No selected day gives 0, which fits no case below and leaves the rule empty.
    const int t = m_day->currentIndex() >= 0 ? m_day->currentData().toInt() : 0;
    QList<int> weekdays;
    if (t >= 1 && t < 8)
        weekdays = {t};
    else if (t == 102)
        weekdays = CustomRecurrenceSets::weekendSet();
    else if (t == 101)
        weekdays = CustomRecurrenceSets::weekdaySet();
    else if (t == 100)
        weekdays = CustomRecurrenceSets::everydaySet();
    if (weekdays.isEmpty()) {
        m_nth = QVariant();
        return;
    }
    // One entry per weekday, all with the same week: "first" with "weekend day" becomes weekday 1
    // in week 1 and weekday 7 in week 1.
    QVariantList out;
    for (int d : weekdays)
        out << nthDay(d, week);
    m_nth = out;
}

// Keeps one kind of rule and empties the other. The day buttons stay checked while m_days is
// cleared, so going back to "Each" reads the earlier days from them again.
void KMDCustomMonthlyRecurrencePicker::_updateVarsBasedOnMonthlyRecurrenceType()
{
    if (interfaceIsUsingNthWeekdayRule()) {
        m_days.clear();
        _updateNthWeekdayVarsBasedFromInterface();
    } else {
        m_nth = QVariant();
        _updateDaysOfMonthArrayFromInterface();
    }
}

void KMDCustomMonthlyRecurrencePicker::showNthState()
{
    // Callers make sure the list is not empty, since first() is used on it below.
    const QVariantList nth = m_nth.toList();
    setInterfaceIsUsingNthWeekdayRule(true);
    // The first entry's week stands for the whole list, as _updateNthWeekdayVarsBasedFromInterface
    // writes the same week into each entry.
    selectItemWithTag(m_qualifier, nth.first().toMap().value(QStringLiteral("weekNumber")).toInt());
    const QList<int> weekdays = weekdaysOf(m_nth);
    // A single entry selects its weekday; several are matched against the three groups. A mix that
    // fits none of them leaves the day pop-up unchanged.
    if (nth.size() == 1)
        selectItemWithTag(m_day, weekdays.value(0));
    else if (weekdays == CustomRecurrenceSets::weekendSet())
        selectItemWithTag(m_day, 102);
    else if (weekdays == CustomRecurrenceSets::weekdaySet())
        selectItemWithTag(m_day, 101);
    else if (weekdays == CustomRecurrenceSets::everydaySet())
        selectItemWithTag(m_day, 100);
}

void KMDCustomMonthlyRecurrencePicker::updateInterfaceToReflectState()
{
    // An nth rule takes precedence, and the day buttons are then not updated. Whoever wants both
    // shown has to show the days before setting the nth rule.
    if (!m_nth.toList().isEmpty()) {
        showNthState();
        return;
    }
    setInterfaceIsUsingNthWeekdayRule(false);
    showButtons(m_days, 101, 131, "-[KMDCustomMonthlyRecurrencePicker updateInterfaceToReflectState]");
}

// ---- yearly ----

KMDCustomYearlyRecurrencePicker::KMDCustomYearlyRecurrencePicker(QWidget *parent)
    : KMDCustomMonthlyRecurrencePicker(YearlyLayout{}, parent)
{
    setObjectName(QStringLiteral("yearlyView"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setSpacing(1);
    const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 1; m <= 12; ++m) {
        // Tags 101 to 112 give months 1 to 12. Four go in a row, so Dec sits in row 2, column 3,
        // counted from 0.
        QAbstractButton *b = addToggle(L(months[m - 1]), 100 + m);
        b->setFixedSize(44, 22);
        grid->addWidget(b, (m - 1) / 4, (m - 1) % 4);
        connect(b, &QAbstractButton::clicked, this, [this] { moyButtonPressed(); });
    }
    layout->addLayout(grid);
    m_checkbox = new QCheckBox(L("On the:"), this);
    m_checkbox->setObjectName(QStringLiteral("nthDayCheckbox"));
    layout->addWidget(m_checkbox);
    layout->addWidget(nthRow());
    connect(m_checkbox, &QCheckBox::clicked, this, [this] { addNthRuleCheckboxToggled(); });
}

// The checkbox takes the place of the monthly radio buttons, so showNthState, inherited from the
// monthly picker, works here through this pair.
bool KMDCustomYearlyRecurrencePicker::interfaceIsUsingNthWeekdayRule() const { return m_checkbox->isChecked(); }
void KMDCustomYearlyRecurrencePicker::setInterfaceIsUsingNthWeekdayRule(bool nth) { m_checkbox->setChecked(nth); }

void KMDCustomYearlyRecurrencePicker::moyButtonPressed() { _updateMonthsOfYearFromInterface(); }

void KMDCustomYearlyRecurrencePicker::nthQualifierSelected()
{
    // Touching either pop-up switches the nth rule on, as the choice would have no effect
    // otherwise.
    m_checkbox->setChecked(true);
    _updateVarsBasedOnYearlyRecurrenceType();
}

void KMDCustomYearlyRecurrencePicker::nthDaySelected()
{
    m_checkbox->setChecked(true);
    _updateVarsBasedOnYearlyRecurrenceType();
}

void KMDCustomYearlyRecurrencePicker::addNthRuleCheckboxToggled() { _updateVarsBasedOnYearlyRecurrenceType(); }

void KMDCustomYearlyRecurrencePicker::_updateMonthsOfYearFromInterface()
{
    m_months = readButtons(101, 112, "-[KMDCustomYearlyRecurrencePicker _updateMonthsOfYearFromInterface]");
}

void KMDCustomYearlyRecurrencePicker::_updateVarsBasedOnYearlyRecurrenceType()
{
    if (m_checkbox->checkState() != Qt::Unchecked)
        _updateNthWeekdayVarsBasedFromInterface();
    else
        m_nth = QVariant();
    // Months are read in both cases, since the nth rule narrows the chosen months rather than
    // replacing them.
    _updateMonthsOfYearFromInterface();
}

void KMDCustomYearlyRecurrencePicker::updateInterfaceToReflectState()
{
    if (!m_nth.toList().isEmpty())
        showNthState();
    showButtons(m_months, 101, 112, "-[KMDCustomYearlyRecurrencePicker updateInterfaceToReflectState]");
}

// ---- container ----

KMDCustomRecurrenceView::KMDCustomRecurrenceView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("customRecurrenceView"));
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool KMDCustomRecurrenceView::_viewIsCustomRecurrencePicker(const QWidget *view)
{
    // The yearly picker needs no test of its own: it derives from the monthly one, and the cast
    // accepts it.
    return qobject_cast<const KMDCustomDailyRecurrencePicker *>(view) ||
           qobject_cast<const KMDCustomWeeklyRecurrencePicker *>(view) ||
           qobject_cast<const KMDCustomMonthlyRecurrencePicker *>(view);
}

QSize KMDCustomRecurrenceView::intrinsicContentSize() const
{
    // A fixed part for the rows around the picker, to which the picker in use adds its own height.
    // isHidden is tested instead of visibility because the size is also needed before the window
    // is on screen.
    int height = 135;
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isHidden() && _viewIsCustomRecurrencePicker(w))
            height += static_cast<KMDCustomRecurrencePicker *>(w)->intrinsicContentSize().height();
    return QSize(210, height);
}

QColor KMDCustomRecurrenceView::backgroundColor() const
{
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    return dark ? QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f) : QColor(Qt::white);
}

void KMDCustomRecurrenceView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
    painter.setPen(palette().color(QPalette::Mid));
    // An outline one pixel wide is drawn just past the right and bottom of its rectangle, so both
    // are pulled in to keep it inside the view.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- controller ----

KMDCustomRecurrenceRuleController::KMDCustomRecurrenceRuleController(QObject *parent) : QObject(parent) {}

KMDCustomRecurrenceRuleController::~KMDCustomRecurrenceRuleController()
{
    // A window still open goes with the controller. After closeWindow the pointer is empty and the
    // deletion is left to deleteLater.
    if (m_window)
        delete m_window.data();
}

void KMDCustomRecurrenceRuleController::setFrameTrackingWindow(QWidget *window)
{
    if (window == m_frameTrackingWindow)
        return;
    m_frameTrackingWindow = window;
    // Before the overlay exists the window is just remembered, and loadView attaches to it later.
    if (m_window && window)
        m_window->automaticallyTrackFrameWithWindow(window);
}

int KMDCustomRecurrenceRuleController::interval() const { return m_interval < 1 ? 1 : m_interval; }

void KMDCustomRecurrenceRuleController::setNilValueForKey(const QString &key)
{
    if (key == QLatin1String("interval"))
        m_interval = 1;
}

bool KMDCustomRecurrenceRuleController::loadView()
{
    // Both setup methods call this first, and a view already built is used again.
    if (m_view)
        return true;
    // The overlay joins the editor's window, centred on the given point.
    m_window = new FrameTrackingWindow;
    m_window->setObjectName(QStringLiteral("customRecurrenceWindow"));
    auto *outer = new QVBoxLayout(m_window);
    outer->setContentsMargins(0, 0, 0, 0);
    m_view = new KMDCustomRecurrenceView(m_window);
    outer->addWidget(m_view);
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto *frequencyRow = new QHBoxLayout;
    frequencyRow->addWidget(new QLabel(L("Frequency:"), m_view));
    m_frequencyPopup = new QComboBox(m_view);
    m_frequencyPopup->setObjectName(QStringLiteral("frequencyPopup"));
    m_frequencyPopup->addItems({L("Daily"), L("Weekly"), L("Monthly"), L("Yearly")});
    frequencyRow->addWidget(m_frequencyPopup);
    layout->addLayout(frequencyRow);
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(new QLabel(L("Every"), m_view));
    m_intervalField = new QLineEdit(m_view);
    m_intervalField->setObjectName(QStringLiteral("intervalField"));
    m_intervalField->setValidator(new QIntValidator(1, 999, m_intervalField));
    m_intervalField->setFixedWidth(40);
    intervalRow->addWidget(m_intervalField);
    intervalRow->addStretch(1);
    layout->addLayout(intervalRow);

    m_pickerSlot = new QVBoxLayout;
    m_pickerSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_pickerSlot, 1);
    m_daily = new KMDCustomDailyRecurrencePicker(m_view);
    m_weekly = new KMDCustomWeeklyRecurrencePicker(m_view);
    m_monthly = new KMDCustomMonthlyRecurrencePicker(m_view);
    m_yearly = new KMDCustomYearlyRecurrencePicker(m_view);
    // Children not hidden explicitly would appear together with the window, and
    // intrinsicContentSize would count them all.
    for (QWidget *p : std::initializer_list<QWidget *>{m_daily, m_weekly, m_monthly, m_yearly})
        p->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(L("Cancel"), m_view);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(L("OK"), m_view);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);

    // An interval built as 0 is 1.
    if (m_interval < 1)
        m_interval = 1;
    m_intervalField->setText(QString::number(m_interval));
    // textEdited fires for typing only, not for setText, so the setup methods can fill the field
    // freely. The interval is stored at each keystroke; text that is no number, or an emptied
    // field, counts as 1 while the field itself is left alone.
    connect(m_intervalField, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok || text.trimmed().isEmpty())
            setNilValueForKey(QStringLiteral("interval"));
        else
            m_interval = std::max(1, value);
    });
    connect(m_frequencyPopup, &QComboBox::activated, this, [this](int index) { frequencyChanged(index); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { okClicked(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelClicked(); });
    m_window->installEventFilter(this);

    if (m_frameTrackingWindow)
        m_window->automaticallyTrackFrameWithWindow(m_frameTrackingWindow);
    // The pickers are still hidden, so this is the bare height of 135. Centring therefore moves
    // the corner by 105 and 67, and the window grows once a picker is shown.
    const QSize size = m_view->intrinsicContentSize();
    m_window->resize(size);
    m_window->setFrameTopLeftPoint(m_center - QPoint(size.width() / 2, size.height() / 2));
    m_window->show();
    m_window->raise();
    // Focus goes to the window itself, so Return and Escape reach the event filter at once.
    m_window->setFocus(Qt::OtherFocusReason);
    return true;
}

void KMDCustomRecurrenceRuleController::setupEditorWithDefaultValues()
{
    if (!loadView())
        return;
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double t = km::Date::fromQDateTime(m_referenceDate).seconds();
    const int weekday = weekdayInTimeZone(zone, t);
    const int week = weekdayOrdinalInMonth(zone, t);
    // The seconds are already shifted to the zone's wall clock, so they are read as UTC; reading
    // them in the machine's zone would shift them a second time and could give the wrong day.
    const QDateTime wall = km::Date(zone.localTime(t)).toQDateTime().toUTC();
    const int day = wall.date().day(), month = wall.date().month();
    m_weekly->setRecurrenceDaysOfTheWeek({weekday});
    m_weekly->updateInterfaceToReflectState();
    // The day is shown before the nth rule is set below, because the monthly picker leaves its day
    // buttons alone as soon as it has an nth rule.
    m_monthly->setRecurrenceDaysOfTheMonth({day});
    m_monthly->updateInterfaceToReflectState();
    m_yearly->setRecurrenceMonthsOfTheYear({month});
    m_yearly->updateInterfaceToReflectState();
    // A reference date on the second Tuesday of a month gives weekday 3 and week 2, so the pop-ups
    // already offer a fitting choice.
    const QVariant nth = QVariantList{nthDay(weekday, week)};
    m_monthly->setNthWeekDaysOfTheMonth(nth);
    m_monthly->updateInterfaceToReflectState();
    m_yearly->setNthWeekDaysOfTheMonth(nth);
    m_yearly->updateInterfaceToReflectState();
    // Showing the nth rule has switched it on. It is switched off again here, so the pop-ups keep
    // their preset while the plain day and month apply until the user chooses otherwise.
    m_monthly->setInterfaceIsUsingNthWeekdayRule(false);
    m_yearly->setInterfaceIsUsingNthWeekdayRule(false);
    // The first picker shows at once; later swaps animate.
    showPickerForType(1, true);
    m_animateSwaps = true;
    // setCurrentIndex does not emit activated, so frequencyChanged has not run and the type is
    // taken from the pop-up.
    m_type = m_frequencyPopup->currentIndex();
}

void KMDCustomRecurrenceRuleController::setupEditorWithRecurrenceType(int type, int interval, const QVariant &daysOfTheWeek,
                                                                      const QVariant &daysOfTheMonth,
                                                                      const QVariant &monthsOfTheYear,
                                                                      const QVariant &nthWeekDays)
{
    if (!loadView())
        return;
    // A type outside 0 to 3 is stored but shows no picker, and okClicked then passes the given
    // fields on unchanged.
    m_type = type;
    m_interval = interval < 1 ? 1 : interval;
    m_intervalField->setText(QString::number(m_interval));
    m_daysOfTheWeek = daysOfTheWeek;
    m_daysOfTheMonth = daysOfTheMonth;
    m_monthsOfTheYear = monthsOfTheYear;
    m_nthWeekDays = nthWeekDays;
    if (type >= 0 && type <= 3)
        showPickerForType(type, true);
    m_animateSwaps = true;
    // Each picker is filled, whatever the type, so changing the frequency shows matching values.
    // An unset QVariant turns into an empty list.
    m_weekly->setRecurrenceDaysOfTheWeek(daysOfTheWeek.toList());
    m_weekly->updateInterfaceToReflectState();
    m_monthly->setRecurrenceDaysOfTheMonth(daysOfTheMonth.toList());
    m_monthly->setNthWeekDaysOfTheMonth(nthWeekDays);
    m_monthly->updateInterfaceToReflectState();
    m_yearly->setRecurrenceMonthsOfTheYear(monthsOfTheYear.toList());
    m_yearly->setNthWeekDaysOfTheMonth(nthWeekDays);
    m_yearly->updateInterfaceToReflectState();
}

void KMDCustomRecurrenceRuleController::frequencyChanged(int index)
{
    if (index >= 0 && index <= 3)
        m_type = index;
    else
        KM_LOG_ERROR(QStringLiteral("Unexpected frequency index! (%1)").arg(index));
    showPickerForType(index, false);
}

void KMDCustomRecurrenceRuleController::showPickerForType(int type, bool selectInPopUp)
{
    // The order has to match the entries of the frequency pop-up, since its index is used as the
    // type: 0 daily, 1 weekly, 2 monthly, 3 yearly.
    KMDCustomRecurrencePicker *pickers[] = {m_daily, m_weekly, m_monthly, m_yearly};
    if (type < 0 || type > 3)
        return;
    if (selectInPopUp)
        m_frequencyPopup->setCurrentIndex(type);
    _addAndPositionCenterView(pickers[type]);
}

void KMDCustomRecurrenceRuleController::_addAndPositionCenterView(KMDCustomRecurrencePicker *picker)
{
    if (m_shown == picker)
        return;
    if (m_shown) {
        // Taking a widget out of a layout does not hide it; without hide() it would stay on top of
        // the new picker and still count towards the height.
        m_pickerSlot->removeWidget(m_shown);
        m_shown->hide();
    }
    m_shown = picker;
    m_pickerSlot->addWidget(picker, 0, Qt::AlignHCenter);
    // Shown before the size is asked for, because intrinsicContentSize skips hidden pickers.
    picker->show();
    m_view->updateGeometry();
    // The window follows the picker's height, animated.
    const QSize target = m_view->intrinsicContentSize();
    // A resize still running would go on setting its own sizes against the new one. Stopping it
    // lets the next start from the size reached so far.
    if (m_resize)
        m_resize->stop();
    // The first picker, a window not yet on screen or an unchanged size need no animation.
    if (!m_animateSwaps || !m_window->isVisible() || m_window->size() == target) {
        m_window->resize(target);
        return;
    }
    auto *grow = new QPropertyAnimation(m_window, "size", this);
    grow->setDuration(int(kSwapSeconds * 1000));
    grow->setStartValue(m_window->size());
    grow->setEndValue(target);
    m_resize = grow;
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void KMDCustomRecurrenceRuleController::okClicked()
{
    // Fields that do not belong to the chosen frequency are emptied, so the delegate finds no
    // leftovers from the setup or from another picker.
    switch (m_type) {
    case 0:
        m_daysOfTheWeek = m_daysOfTheMonth = m_monthsOfTheYear = m_nthWeekDays = QVariant();
        break;
    case 1:
        m_daysOfTheWeek = m_weekly->recurrenceDaysOfTheWeek();
        m_daysOfTheMonth = m_monthsOfTheYear = m_nthWeekDays = QVariant();
        break;
    case 2: {
        // Days of the month and the nth rule exclude each other, so exactly one is passed on,
        // whichever the radio button names, even if the picker still holds the other.
        const bool days = !m_monthly->interfaceIsUsingNthWeekdayRule();
        m_daysOfTheWeek = m_monthsOfTheYear = QVariant();
        m_daysOfTheMonth = days ? QVariant(m_monthly->recurrenceDaysOfTheMonth()) : QVariant();
        m_nthWeekDays = days ? QVariant() : m_monthly->nthWeekDaysOfTheMonth();
        break;
    }
    case 3:
        m_daysOfTheWeek = m_daysOfTheMonth = QVariant();
        m_monthsOfTheYear = m_yearly->recurrenceMonthsOfTheYear();
        // Here months and nth rule can go together, such as the second Tuesday of each March; the
        // checkbox decides whether the second part is added.
        m_nthWeekDays = m_yearly->interfaceIsUsingNthWeekdayRule() ? m_yearly->nthWeekDaysOfTheMonth() : QVariant();
        break;
    default:
        break;
    }
    // The delegate is told while the window is still there and after the fields are set, so it can
    // read the finished rule from the controller.
    if (m_delegate)
        m_delegate->customRecurrencePickerDidSave(this);
    closeWindow();
}

void KMDCustomRecurrenceRuleController::cancelClicked()
{
    if (m_delegate)
        m_delegate->customRecurrencePickerDidCancel(this);
    closeWindow();
}

void KMDCustomRecurrenceRuleController::closeWindow()
{
    if (m_window) {
        m_window->hide();
        // This runs inside a click of one of the window's own buttons or a key event sent to it,
        // so the window must outlive the call; deleteLater waits for the event loop.
        m_window->deleteLater();
    }
    // Emptied so that the destructor does not delete a window already due for deletion.
    m_window.clear();
}

bool KMDCustomRecurrenceRuleController::eventFilter(QObject *watched, QEvent *event)
{
    // Inside the overlay Return is OK and Escape Cancel.
    // (The type first: the window passes through here while it is being destroyed.)
    if (event->type() == QEvent::KeyPress && watched == m_window) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            okClicked();
            // Returning true ends the event here; the window, which the handler has just closed,
            // does not process it further.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancelClicked();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
