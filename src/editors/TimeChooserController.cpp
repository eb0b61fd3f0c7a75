/*
 * Runs the time pane of an event: start and end, their time zones, the repeat menu and the alarm
 * rows. Edits in the controls go to setters, which adjust the date, store it, write it back to the
 * pickers and emit signals; a flag keeps that write-back from counting as another edit. The stored
 * dates are moments, and a zone name decides how they read on the clock. A remembered duration
 * lets the end follow an edited start. The constructor builds the controls, and viewBecameActive()
 * later fits alarm rows, zone pickers and repeat controls to the current values.
 */
#include "editors/TimeChooserController.h"

#include "editors/EditorDates.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/NSCalendarCalendarCache.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QComboBox>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QDebug>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <climits>

namespace {

// Adding the widgets to the layout makes them children of the new row, whatever parent they were
// created with, so hiding or resizing the row acts on all of them.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (QWidget *c : widgets)
        l->addWidget(c);
    l->addStretch();
    return w;
}

} // namespace

TimeChooserController::TimeChooserController(QObject *parent) : SubEditorViewController(parent)
{
    setPinToPosition(1);
    // Must come before the rest of the set-up: applyZoneLayout() works on the zone rows and the
    // label made there.
    buildView();
    awakeFromNib();
    // One-time set-up.
    m_viewIsLoaded = true;
    m_preserveDurationWhenSettingStartDate = true;
    // Remains set until viewBecameActive() has built the alarm rows from the stored alarms.
    m_suppressAlarmUISynch = true;
    m_timeZonePickerOption = 2;
    applyZoneLayout(2);
    // A virtual call in a constructor runs this class's version, even when the object being made
    // is of a subclass that overrides it.
    m_noAlarmsView = newAlarmRowOfType(AlarmRowView::Kind::NoAlarms);
    if (m_noAlarmsView) {
        m_noAlarmsView->setParent(view());
        m_noAlarmsView->hide();
    }
    m_observingAlarms = true;
}

TimeChooserController::~TimeChooserController() = default;

void TimeChooserController::buildView()
{
    auto *v = new QWidget;
    setView(v);
    auto *layout = new QVBoxLayout(v);
    layout->setSpacing(11);

    const auto makePicker = [v](QDDatePicker::LocaleLayout layout) {
        auto *p = new QDDatePicker(v);
        p->setLocaleLayout(layout);
        return p;
    };
    // Start and end have two pickers each over one stored date. refreshPickers() gives both the
    // full date-time, so an edit in either comes back as a complete value and not just a day or an
    // hour.
    m_startDatePicker = makePicker(QDDatePicker::LocaleLayout::Date);
    m_startTimePicker = makePicker(QDDatePicker::LocaleLayout::Time);
    m_endDatePicker = makePicker(QDDatePicker::LocaleLayout::Date);
    m_endTimePicker = makePicker(QDDatePicker::LocaleLayout::Time);
    layout->addWidget(row(v, {new QLabel(KMLocalizedString(QStringLiteral("starts:")), v), m_startDatePicker, m_startTimePicker}));

    m_startZoneLabel = new QLabel(KMLocalizedString(QStringLiteral("time zone:")), v);
    m_startZonePopup = new QComboBox(v);
    m_startZoneRow = row(v, {m_startZoneLabel, m_startZonePopup});
    layout->addWidget(m_startZoneRow);

    layout->addWidget(row(v, {new QLabel(KMLocalizedString(QStringLiteral("ends:")), v), m_endDatePicker, m_endTimePicker}));

    m_endZoneLabel = new HoverableClickableTextField(v);
    m_endZoneLabel->setText(KMLocalizedString(QStringLiteral("time zone:")));
    // A click on the end's zone label switches between one zone for both dates and a zone for
    // each.
    m_endZoneLabel->setAction([this](HoverableClickableTextField *) { toggleUnifiedTimeZone(); });
    m_endZonePopup = new QComboBox(v);
    m_endZoneRow = row(v, {m_endZoneLabel, m_endZonePopup});
    layout->addWidget(m_endZoneRow);

    m_repeatPopUp = new QComboBox(v);
    const QStringList items = {QStringLiteral("None"), QStringLiteral("Every Day"), QStringLiteral("Every Week"),
                               QStringLiteral("Every 2 Weeks"), QStringLiteral("Every Month"), QStringLiteral("Every Year")};
    for (const QString &item : items)
        m_repeatPopUp->addItem(KMLocalizedString(item));
    // The separator counts as an item: the six entries above hold indexes 0 to 5, the separator
    // takes 6 and the custom entry gets 7. Code that maps menu indexes depends on this.
    m_repeatPopUp->insertSeparator(6);
    m_repeatPopUp->addItem(KMLocalizedString(QStringLiteral("Custom…")));
    layout->addWidget(row(v, {new QLabel(KMLocalizedString(QStringLiteral("repeat:")), v), m_repeatPopUp}));

    m_endRecurrencePicker = new QWidget(v);
    m_endRecurrencePopup = new QComboBox(m_endRecurrencePicker);
    for (const char *item : {"Never", "After", "On Date"})
        m_endRecurrencePopup->addItem(KMLocalizedString(QString::fromLatin1(item)));
    m_endRecurrenceCount = new QLineEdit(m_endRecurrencePicker);
    m_endRecurrenceCountLabel = new QLabel(KMLocalizedString(QStringLiteral("times")), m_endRecurrencePicker);
    m_endRecurrenceDate = new QDDatePicker(m_endRecurrencePicker);
    m_endRecurrenceDate->setLocaleLayout(QDDatePicker::LocaleLayout::Date);
    auto *endLayout = new QHBoxLayout(m_endRecurrencePicker);
    endLayout->setContentsMargins(0, 0, 0, 0);
    endLayout->addWidget(new QLabel(KMLocalizedString(QStringLiteral("end repeat:")), m_endRecurrencePicker));
    endLayout->addWidget(m_endRecurrencePopup);
    endLayout->addWidget(m_endRecurrenceCount);
    endLayout->addWidget(m_endRecurrenceCountLabel);
    endLayout->addWidget(m_endRecurrenceDate);
    endLayout->addStretch();
    // Measured while all parts are still shown, so the row keeps its height when the count or the
    // date is hidden later.
    m_endRecurrencePicker->setFixedHeight(m_endRecurrencePicker->sizeHint().height());
    layout->addWidget(m_endRecurrencePicker);
    m_endRecurrencePicker->hide();

    m_alarmLabel = new QLabel(KMLocalizedString(QStringLiteral("alert:")), v);
    layout->addWidget(m_alarmLabel);
    m_alarmStack = new QVBoxLayout;
    m_alarmStack->setSpacing(0);
    layout->addLayout(m_alarmStack);
    layout->addStretch();

    // User edits of the controls.
    connect(m_startDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // refreshPickers() changes the pickers too and sets this flag meanwhile; without the check
        // its own writes would be handled as edits.
        if (m_updatingPickers || !m_startDatePicker->dateValue().isValid())
            return;
        setStartDate(m_startDatePicker->dateValue());
        // Only an edit carries the end along. setStartDate() by itself leaves the end where it is,
        // so code that sets both dates can do so one after the other.
        startDateChanged();
    });
    connect(m_startTimePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_updatingPickers && m_startTimePicker->dateValue().isValid())
            startTimePickerEdited(m_startTimePicker->dateValue());
    });
    connect(m_endDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_updatingPickers && m_endDatePicker->dateValue().isValid())
            setEndDate(m_endDatePicker->dateValue());
    });
    connect(m_endTimePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_updatingPickers && m_endTimePicker->dateValue().isValid())
            endTimePickerEdited(m_endTimePicker->dateValue());
    });
    // activated reports a choice by the user and not setCurrentIndex(), so updating the menus from
    // the stored values does not look like a choice.
    connect(m_repeatPopUp, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { recurrenceMenuSelectionChanged(index); });
    connect(m_endRecurrencePopup, QOverload<int>::of(&QComboBox::activated), this, [this] { endRecurrenceOptionChanged(); });
    // The count and the end date are taken when editing finishes, not at every keystroke, so a
    // half-typed value is not applied.
    connect(m_endRecurrenceCount, &QLineEdit::editingFinished, this, [this] { endRecurrenceOccurrencesChanged(); });
    connect(m_endRecurrenceDate, &QDateTimeEdit::editingFinished, this, [this] { endRecurrenceDateChanged(); });
    updateRepeatControls();
}

QWidget *TimeChooserController::initialFirstResponder() const
{
    return m_startDatePicker;
}

// An empty name means that no zone is fixed. Callers then use the default zone or the picker's
// local option.
std::optional<km::TimeZone> TimeChooserController::zoneNamed(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    return km::TimeZone::named(name);
}

// Writes the stored state to the four pickers, and never the other way round. An invalid date is
// not written, so the picker keeps what it showed before.
void TimeChooserController::refreshPickers()
{
    m_updatingPickers = true;
    const auto start = zoneNamed(m_startZone);
    const auto end = zoneNamed(m_endZone);
    for (QDDatePicker *p : {m_startDatePicker, m_startTimePicker}) {
        p->setDisplayTimeZone(start);
        if (m_startDate.isValid())
            p->setDateValue(m_startDate);
    }
    for (QDDatePicker *p : {m_endDatePicker, m_endTimePicker}) {
        p->setDisplayTimeZone(end);
        if (m_endDate.isValid())
            p->setDateValue(m_endDate);
    }
    showTimePickerState(m_startTimePicker, m_startDateIncludesTime);
    showTimePickerState(m_endTimePicker, m_endDateIncludesTime);
    // Both pairs are coloured together, because the order of the two dates decides the colour.
    const QColor c = dateColor();
    for (QDDatePicker *p : {m_startDatePicker, m_startTimePicker, m_endDatePicker, m_endTimePicker}) {
        QPalette pal = p->palette();
        pal.setColor(QPalette::Text, c);
        p->setPalette(pal);
    }
    m_updatingPickers = false;
}

// --- Dates ---

void TimeChooserController::storeStart(const QDateTime &date)
{
    // Stores the date as given, with no snapping and no change to the duration; the callers see to
    // both first. The colour signal goes out with each store because either date can change which
    // one is earlier.
    m_startDate = date;
    refreshPickers();
    emit startDateValueChanged();
    emit dateColorChanged();
}

void TimeChooserController::storeEnd(const QDateTime &date)
{
    m_endDate = date;
    refreshPickers();
    emit endDateChanged();
    emit dateColorChanged();
}

void TimeChooserController::setStartDate(const QDateTime &date)
{
    QDateTime d = date;
    // Without a time part, an active pane stores the start of the day in the default zone. An
    // inactive pane keeps the date as it was given.
    if (isActive() && !m_startDateIncludesTime && d.isValid())
        d = dateTimeOf(beginningOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(d)));
    // Validity is compared as well, so that clearing the date or setting a first one is not
    // mistaken for no change.
    if (d == m_startDate && d.isValid() == m_startDate.isValid())
        return;
    // Covers an end that was set before the start, when setEndDate() had nothing to measure from.
    // With an end of 10:00 and then a start of 9:00, the duration becomes 3600. A duration that is
    // already known is kept.
    if (!m_startDate.isValid() && m_endDate.isValid() && m_duration == 0 && d.isValid())
        m_duration = secondsOf(m_endDate) - secondsOf(d);
    storeStart(d);
}

void TimeChooserController::setEndDate(const QDateTime &date)
{
    QDateTime d = date;
    // The counterpart of the start: a day without a time lasts to its end, so an item on a single
    // day covers all of it.
    if (isActive() && !m_endDateIncludesTime && d.isValid())
        d = dateTimeOf(endOfDayInTimeZone(cachedDefaultTimeZone(), secondsOf(d)));
    if (d == m_endDate && d.isValid() == m_endDate.isValid())
        return;
    // Taken from the adjusted end. It is negative when the end lies before the start, which is
    // allowed here and shown by dateColor().
    if (m_startDate.isValid() && d.isValid())
        m_duration = secondsOf(d) - secondsOf(m_startDate);
    storeEnd(d);
}

void TimeChooserController::startTimePickerEdited(const QDateTime &value)
{
    setStartDate(value);
    startDateChanged();
}

void TimeChooserController::endTimePickerEdited(const QDateTime &value)
{
    setEndDate(value);
}

// Keeps the length when the start moves: with 9:00 to 10:00 the duration is 3600, so a start of
// 11:00 gives an end of 12:00. setEndDate() is virtual, so a subclass that shows the length hears
// of the move.
void TimeChooserController::startDateChanged()
{
    if (m_preserveDurationWhenSettingStartDate && m_startDate.isValid())
        setEndDate(dateTimeOf(secondsOf(m_startDate) + m_duration));
}

QColor TimeChooserController::dateColor() const
{
    // Equal dates stay black, as does a pair with a missing date; the end has to be strictly
    // earlier to turn red.
    if (m_startDate.isValid() && m_endDate.isValid() && m_endDate < m_startDate)
        return Qt::red;
    return Qt::black;
}

// Saving waits while either zone picker has its manual time picker open. A picker that does not
// exist does not hold it up.
bool TimeChooserController::canSaveCurrentTime() const
{
    for (const auto *p : {m_startZonePicker.get(), m_endZonePicker.get()})
        if (p && p->isManualTimePickerOpen())
            return false;
    return true;
}

// Unlike the date setters it does not stop at an unchanged value: passing false again also sets
// the start and the end anew. The dates go through storeStart() and storeEnd(), so an override of
// setEndDate() is not called and a subclass must update its own display afterwards.
void TimeChooserController::setIsAllDay(bool allDay)
{
    m_isAllDay = allDay;
    m_startDateIncludesTime = !allDay;
    m_endDateIncludesTime = !allDay;
    const km::TimeZone zone = cachedDefaultTimeZone();
    if (allDay) {
        if (m_startDate.isValid() && m_endDate.isValid()) {
            // Monday 10:00 to Tuesday 11:00 becomes Monday's first moment to Tuesday's last, and
            // the duration is measured between these new bounds.
            const double s = beginningOfDayInTimeZone(zone, secondsOf(m_startDate));
            const double e = endOfDayInTimeZone(zone, secondsOf(m_endDate));
            m_duration = e - s;
            storeStart(dateTimeOf(s));
            storeEnd(dateTimeOf(e));
        }
        hideAllTimeZonePickersAnimated(isActive());
    } else {
        if (m_startDate.isValid()) {
            const double s = defaultStartTimeForTime(zone, secondsOf(m_startDate));
            // The all-day length is dropped. The end is the default start time plus the length
            // from the preferences: a stored 3600 with a start at 9:00 gives 10:00.
            m_duration = double(KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMDefaultNewEventDuration")));
            storeStart(dateTimeOf(s));
            storeEnd(dateTimeOf(s + m_duration));
        }
        showUnifiedTimeZonePickerAnimated(isActive());
    }
    // Needed even when no date was stored above, since the time pickers' state depends on the
    // flags set at the top.
    refreshPickers();
    updateRelativeAlarmRowsToProperType();
    emit isAllDayChanged();
}

// --- Zones ---

bool TimeChooserController::startTimeZoneRowVisible() const
{
    // isHidden() tells whether the row itself was hidden, so the answer also holds while the pane
    // is not on screen. A row that is shrinking away still counts as visible until its animation
    // ends.
    return !m_startZoneRow->isHidden();
}

bool TimeChooserController::endTimeZoneRowVisible() const
{
    return !m_endZoneRow->isHidden();
}

bool TimeChooserController::isAnimatingTimeZoneRows() const
{
    return m_zoneAnimation && m_zoneAnimation->state() == QAbstractAnimation::Running;
}

// Shows the zone rows for an option: 0 shows none, 1 the end row, which then serves both dates,
// and 2 both rows. It changes the layout and the stored option but no zone; the callers do that.
void TimeChooserController::applyZoneLayout(int option, bool animated)
{
    if (m_zoneAnimation) {
        // Jumping to the end lets the finished handler hide rows and lift their height limits
        // before the new layout looks at them. Otherwise a row could stay half open.
        m_zoneAnimation->setCurrentTime(m_zoneAnimation->duration());
        m_zoneAnimation->stop();
        delete m_zoneAnimation;
    }
    m_timeZonePickerOption = option;
    const std::pair<QWidget *, bool> rows[] = {{m_startZoneRow, option == 2}, {m_endZoneRow, option >= 1}};
    if (!animated || !view()->isVisible()) {
        for (const auto &[row, shown] : rows)
            row->setVisible(shown);
        m_endZoneLabel->updateTextStyle();
        return;
    }
    // Rows that appear are unhidden first and grow; rows that go shrink and are hidden at the end.
    auto *group = new QParallelAnimationGroup(this);
    QList<QWidget *> toHide;
    for (const auto &[row, shown] : rows) {
        // A row that is already as wanted gets no animation.
        if (shown == !row->isHidden())
            continue;
        auto *a = new QPropertyAnimation(row, "maximumHeight", group);
        a->setDuration(200);
        if (shown) {
            row->setMaximumHeight(0);
            row->show();
            a->setStartValue(0);
            a->setEndValue(row->sizeHint().height());
        } else {
            a->setStartValue(row->height());
            a->setEndValue(0);
            toHide.append(row);
        }
        group->addAnimation(a);
    }
    connect(group, &QAbstractAnimation::finished, this, [this, toHide, rows = QList<QWidget *>{m_startZoneRow, m_endZoneRow}] {
        for (QWidget *row : toHide)
            row->hide();
        // The animation leaves a limit on the height: 0 for a row that went, its size hint for one
        // that came. Without lifting it, a hidden row would have no height when shown again.
        for (QWidget *row : rows)
            row->setMaximumHeight(QWIDGETSIZE_MAX);
        m_endZoneLabel->updateTextStyle();
    });
    m_zoneAnimation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// A name that gives no zone selects the picker's local option.
void TimeChooserController::selectZone(TimeChooserZonePicker *picker, const QString &zone)
{
    if (!picker)
        return;
    if (const auto z = zoneNamed(zone))
        picker->select(*z);
    else
        picker->selectLocalOption();
}

void TimeChooserController::showUnifiedTimeZonePickerAnimated(bool animated)
{
    if (m_timeZonePickerOption == 1)
        return;
    // The option has to change first, because setStartDateTimeZone() looks at it to decide which
    // picker to update.
    applyZoneLayout(1, animated);
    // The end's zone wins. The moment of the start stays and only its reading changes: 10:00 at
    // UTC+2 is shown as 8:00 if the end is in UTC.
    setStartDateTimeZone(m_endZone);
    if (m_endZonePicker)
        m_endZonePicker->setShowLocalOption(true);
}

void TimeChooserController::showSplitTimeZonePickersAnimated(bool animated)
{
    if (m_timeZonePickerOption == 2)
        return;
    applyZoneLayout(2, animated);
    if (m_endZonePicker)
        m_endZonePicker->setShowLocalOption(false);
    // The old picker is destroyed before a new one is made for the same combo box.
    m_startZonePicker.reset();
    if (const auto &factory = TimeChooserZonePicker::factory()) {
        QList<km::TimeZone> include;
        if (const auto z = zoneNamed(m_endZone))
            include.append(*z);
        m_startZonePicker = factory(m_startZonePopup, include, this);
        if (m_startZonePicker) {
            m_startZonePicker->setShowLocalOption(false);
            const auto z = zoneNamed(m_endZone);
            // The local option is off in this mode, so an end without a zone is matched by
            // selecting the default zone by name.
            m_startZonePicker->select(z ? *z : cachedDefaultTimeZone());
        }
    }
    // Returns at once if the zones already match, which is why the new picker was given its
    // selection above.
    setStartDateTimeZone(m_endZone);
}

void TimeChooserController::hideAllTimeZonePickersAnimated(bool animated)
{
    if (m_timeZonePickerOption == 0)
        return;
    applyZoneLayout(0, animated);
    // An all-day item has no zone. Both names are cleared, so going back to timed starts without
    // one.
    setStartDateTimeZone(QString());
    setEndDateTimeZone(QString());
}

// With option 0 nothing happens, so a click cannot bring zones back to an all-day item.
void TimeChooserController::toggleUnifiedTimeZone()
{
    if (m_timeZonePickerOption == 1)
        showSplitTimeZonePickersAnimated(true);
    else if (m_timeZonePickerOption == 2)
        showUnifiedTimeZonePickerAnimated(true);
}

// Changes how the start reads and not when it is; didSelectWithTimeZone() is the one that moves
// the date. In the unified layout the end's picker stands for the start as well.
void TimeChooserController::setStartDateTimeZone(const QString &zone)
{
    if (zone == m_startZone)
        return;
    m_startZone = zone;
    refreshPickers();
    selectZone(m_timeZonePickerOption == 1 ? m_endZonePicker.get() : m_startZonePicker.get(), zone);
    emit startDateTimeZoneChanged();
}

void TimeChooserController::setEndDateTimeZone(const QString &zone)
{
    if (zone == m_endZone)
        return;
    m_endZone = zone;
    refreshPickers();
    selectZone(m_endZonePicker.get(), zone);
    emit endDateTimeZoneChanged();
}

void TimeChooserController::didSelectWithTimeZone(const std::optional<km::TimeZone> &zone, TimeChooserZonePicker *picker)
{
    const km::TimeZone local = cachedDefaultTimeZone();
    const QString name = zone ? zone->name() : QString();
    // The wall clock stays: the same local reading in the new zone (exact across a change of offset).
    const auto adjust = [&](const QDateTime &date, const QString &oldZone) {
        if (!date.isValid())
            return date;
        const auto old = zoneNamed(oldZone);
        // An item at 10:00 in UTC+2 is 8:00 UTC. Read as local time that is 10:00, and 10:00 in
        // UTC-5 is 15:00 UTC, so the stored moment moves by seven hours while the clock shows the
        // same.
        const double wall = (old ? *old : local).localTime(secondsOf(date));
        return dateTimeOf((zone ? *zone : local).timeFromLocalTime(wall));
    };
    if (m_timeZonePickerOption == 1) {
        if (picker != m_endZonePicker.get())
            return;
        // Both dates are converted before any zone is stored, since the conversion needs the old
        // zones.
        const QDateTime start = adjust(m_startDate, m_startZone);
        const QDateTime end = adjust(m_endDate, m_endZone);
        setStartDateTimeZone(name);
        setEndDateTimeZone(name);
        const double duration = m_duration;
        setStartDate(start);
        setEndDate(end);
        // The setters can return early or fill in a duration of their own, so it is settled here
        // from the two moved dates. If one is missing, the earlier value is put back.
        m_duration = end.isValid() && start.isValid() ? secondsOf(end) - secondsOf(start) : duration;
    } else if (picker && picker == m_startZonePicker.get()) {
        const QDateTime start = adjust(m_startDate, m_startZone);
        setStartDateTimeZone(name);
        setStartDate(start);
    } else if (picker && picker == m_endZonePicker.get()) {
        // Just the end moves here, so the length changes with it, and setEndDate() records the new
        // one.
        const QDateTime end = adjust(m_endDate, m_endZone);
        setEndDateTimeZone(name);
        setEndDate(end);
    }
}

void TimeChooserController::makeZonePickers()
{
    // Both old pickers go before new ones are made for the same combo boxes. Without a factory
    // both stay null, which the other methods check for.
    m_startZonePicker.reset();
    m_endZonePicker.reset();
    QList<km::TimeZone> include;
    const auto start = zoneNamed(m_startZone);
    const auto end = zoneNamed(m_endZone);
    if (start)
        include.append(*start);
    // A zone shared by start and end is listed once.
    if (end && m_endZone != m_startZone)
        include.append(*end);
    const auto &factory = TimeChooserZonePicker::factory();
    if (!factory)
        return;
    m_startZonePicker = factory(m_startZonePopup, include, this);
    m_endZonePicker = factory(m_endZonePopup, include, this);
    if (m_startZonePicker) {
        if (start && !m_isAllDay)
            m_startZonePicker->select(*start);
        else
            m_startZonePicker->selectLocalOption();
    }
    if (m_endZonePicker) {
        if (end && !m_isAllDay)
            m_endZonePicker->select(*end);
        else
            m_endZonePicker->selectLocalOption();
    }
}

// --- Lifecycle ---

void TimeChooserController::viewWillBecomeActive()
{
    SubEditorViewController::viewWillBecomeActive();
}

void TimeChooserController::viewBecameActive()
{
    // The rows are built again from m_alarms below; without clearing them first, a second
    // activation would show each alarm twice.
    removeAllAlarmRowsKeepingAlarms();
    if (usesSingleAllDayProperty()) {
        m_startDateIncludesTime = !m_isAllDay;
        m_endDateIncludesTime = !m_isAllDay;
    }
    for (const QVariant &info : m_alarms)
        addAlarmRowWithAlarmInfo(info.toMap(), false, false);
    if (m_alarms.isEmpty())
        showNoAlarmsViewAnimated(false);
    // The pickers must exist before the zone layout is chosen, because the calls further down set
    // their options and skip a null picker.
    makeZonePickers();
    updateRepeatControls();
    updateRecurrenceEndPickerInterfaceToReflectCurrentValues();
    // updateRepeatControls() ran before this, so the menu index is current. Index 0 is no repeat,
    // which has no end to choose.
    if (m_repeatPopUp->currentIndex() == 0 || m_repeatPopUp->currentIndex() == repeatMenuIndexForEventIndex(6))
        hideEndRecurrencePickerAnimated(false);
    else
        showEndRecurrencePickerAnimated(false);
    if (m_isAllDay) {
        hideAllTimeZonePickersAnimated(false);
    } else if (!m_startZone.isEmpty() && m_startZone != m_endZone) {
        // The layout is applied directly, because showSplitTimeZonePickersAnimated() would
        // overwrite the start's zone with the end's and lose the difference that led here.
        applyZoneLayout(2);
        for (auto *p : {m_startZonePicker.get(), m_endZonePicker.get()})
            if (p)
                p->setShowLocalOption(false);
    } else {
        showUnifiedTimeZonePickerAnimated(false);
    }
    refreshPickers();
    SubEditorViewController::viewBecameActive();
    m_suppressAlarmUISynch = false;
}

// Ends the alarm observation that the constructor switched on and lets the zone pickers prepare;
// they are not destroyed here.
void TimeChooserController::parentEditorIsClosing()
{
    m_observingAlarms = false;
    for (auto *p : {m_startZonePicker.get(), m_endZonePicker.get()})
        if (p)
            p->prepareToDismiss();
}
