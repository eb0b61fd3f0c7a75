/*
 * Builds the rows of an alarm list: one for no alarm, one for a fixed date, one for an offset and
 * one for an all-day offset with a time of day. A user's edit goes from the control to the row and
 * on to its AlarmRowDelegate; without a delegate it is reported to nobody. Values set by code go
 * the other way, under the m_setting flag, so that they do not come back as edits. Offsets are
 * seconds before the reference, so an alarm after it has a negative value.
 */
#include "editors/AlarmRows.h"

#include "editors/EditorDates.h"
#include "editors/QDDatePicker.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/DateValue.h"
#include "platform/base/LocalizedKey.h"

#include <QComboBox>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The fixed size keeps the button's place even when it has no icon, as the plus button does while
// it counts as hidden.
QToolButton *smallButton(QWidget *parent, const QString &name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFixedSize(18, 18);
    b->setIconSize(QSize(12, 12));
    return b;
}

} // namespace

// A positive factor lies before the reference and a negative one after it. A tag that is not one
// of these six units gives 0.
double AlarmUnitTag::secondsPerUnit(int tag)
{
    switch (tag) {
    case MinutesBefore: return 60;
    case HoursBefore: return 3600;
    case DaysBefore: return 86400;
    case MinutesAfter: return -60;
    case HoursAfter: return -3600;
    case DaysAfter: return -86400;
    default: return 0;
    }
}

// Reads " -12 days" as -12, "1.5" as 1, and an empty text or a lone sign as 0.
long long alarmCountOf(const QString &text)
{
    // Leading white space, an optional sign, then C-locale digits; anything else ends the number.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        // Stops before value * 10 + 9 could overflow. The bound is 922337203685477579, so a text
        // of twenty nines is cut to the first eighteen.
        if (value > (std::numeric_limits<long long>::max() - 9) / 10)
            break;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

// Turns the offset into minutes, then tries hours and days. 2700 s stays at 45 minutes before,
// 5400 s shows as 1.5 hours, 7200 s as 2 hours and 172800 s as 2 days. The count is never
// negative; the side goes into the tag.
RelativeAlarmDisplay relativeAlarmDisplay(double seconds)
{
    using namespace AlarmUnitTag;
    const double m = seconds / 60;
    const double byHour = std::fmod(m, 60.0);
    // Both limits are strict, so exactly 60 minutes stays in minutes and exactly 1440 shows as 24
    // hours.
    if (std::fabs(m) > 60 && (byHour == 0 || byHour == 30)) {
        if (std::fabs(m) > 1440 && std::fmod(m, 1440.0) == 0) {
            const double value = m / 1440;
            return {value > 0 ? DaysBefore : DaysAfter, std::fabs(value)};
        }
        const double value = m / 60;
        return {value > 0 ? HoursBefore : HoursAfter, std::fabs(value)};
    }
    // Zero ends up here and counts as before.
    return {m < 0 ? MinutesAfter : MinutesBefore, std::fabs(m)};
}

// ---- the unit pop-up ----

class AlarmUnitPopUp : public QComboBox {
public:
    AlarmUnitPopUp(QWidget *parent, const QList<std::pair<int, QString>> &items) : QComboBox(parent)
    {
        setObjectName(QStringLiteral("timeUnitPopup"));
        for (const auto &[tag, title] : items) {
            // The separator takes an index of its own, so entries are found by tag and not by
            // position.
            if (tag == AlarmUnitTag::SwitchToDate)
                insertSeparator(count());
            addItem(title, tag);
        }
        // The border shows only while the mouse is over the pop-up.
        setFrame(false);
        setAttribute(Qt::WA_Hover);
    }
    int selectedTag() const { return currentIndex() >= 0 ? currentData().toInt() : -1; }
    void selectTag(int tag)
    {
        // A tag the pop-up does not list leaves the selection as it was.
        const int index = findData(tag);
        if (index >= 0)
            setCurrentIndex(index);
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Enter || e->type() == QEvent::HoverEnter)
            setFrame(true);
        else if (e->type() == QEvent::Leave || e->type() == QEvent::HoverLeave)
            setFrame(false);
        return QComboBox::event(e);
    }
};

// ---- spacing ----

AlarmRowSpacing::AlarmRowSpacing(QHBoxLayout *layout, int index, QObject *parent)
    : QObject(parent), m_layout(layout), m_index(index)
{
}

void AlarmRowSpacing::setConstant(double constant)
{
    m_constant = constant;
    if (QLayoutItem *item = m_layout->itemAt(m_index))
        if (QSpacerItem *spacer = item->spacerItem()) {
            spacer->changeSize(int(std::lround(constant)), 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            // Resizing a spacer does not tell its layout, which would go on using cached sizes
            // without this.
            m_layout->invalidate();
        }
}

// ---- base ----

AlarmRowBase::AlarmRowBase(QWidget *parent) : AlarmRowView(parent)
{
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_outer->addLayout(m_layout);
    m_minusButton = smallButton(this, QStringLiteral("minusButton"));
    m_minusButton->setIcon(QIcon(QStringLiteral(":/editor-icons/minus_small.svg")));
    m_minusButton->setToolTip(L("Remove alarm"));
    m_plusButton = smallButton(this, QStringLiteral("plusButton"));
    m_plusButton->setToolTip(L("Add alarm"));
    connect(m_minusButton, &QToolButton::clicked, this, [this] { removeAlarmRowButtonClicked(); });
    connect(m_plusButton, &QToolButton::clicked, this, [this] { addAlarmRowButtonClicked(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Sets the plus button's first icon, so it has to follow that button's creation.
    setPlusButtonIsHidden(false);
}

// Each subclass calls this once, after adding its own widgets. The minus button goes in at index 0
// and moves them all up by one, which matters for a layout index taken earlier.
void AlarmRowBase::finishLayout()
{
    m_layout->insertWidget(0, m_minusButton);
    m_layout->addStretch(1);
    m_layout->addWidget(m_plusButton);
}

// The button stays in the layout, disabled and without an icon, so it cannot be clicked but the
// row keeps its width.
void AlarmRowBase::setPlusButtonIsHidden(bool hidden)
{
    AlarmRowView::setPlusButtonIsHidden(hidden);
    m_plusButton->setIcon(hidden ? QIcon() : QIcon(QStringLiteral(":/editor-icons/plus_small.svg")));
    m_plusButton->setEnabled(!hidden);
}

// The enabled state is the record of hiding, so disabling the button for another reason would read
// as hidden.
bool AlarmRowBase::plusButtonIsHidden() const { return !m_plusButton->isEnabled(); }

void AlarmRowBase::addAlarmRowButtonClicked()
{
    if (AlarmRowDelegate *d = delegate())
        d->addAlarmRow();
}

void AlarmRowBase::removeAlarmRowButtonClicked()
{
    if (AlarmRowDelegate *d = delegate())
        d->removeAlarmRow(this);
}

void AlarmRowBase::sendValueChanged()
{
    if (AlarmRowDelegate *d = delegate())
        d->alarmValueChanged(this);
}

// ---- no alarm ----

NoAlarmsAlarmRow::NoAlarmsAlarmRow(QWidget *parent) : AlarmRowBase(parent)
{
    setObjectName(QStringLiteral("NoAlarmsAlarmRow"));
    m_noneButton = new QPushButton(L("None"), this);
    m_noneButton->setObjectName(QStringLiteral("noneButton"));
    m_noneButton->setFlat(true);
    rowLayout()->addWidget(m_noneButton);
    finishLayout();
    // This row stands for an empty list, so there is no alarm to remove.
    minusButton()->hide();
    // The none button adds an alarm as the plus button does.
    connect(m_noneButton, &QPushButton::clicked, this, [this] { addAlarmRowButtonClicked(); });
}

// ---- date row ----

AbsoluteAlarmRowView::AbsoluteAlarmRowView(QWidget *parent) : AlarmRowBase(parent)
{
    setObjectName(QStringLiteral("AbsoluteAlarmRowView"));
    m_datePicker = new QDDatePicker(this);
    m_datePicker->setObjectName(QStringLiteral("datePicker"));
    m_datePicker->setLocaleLayout(QDDatePicker::LocaleLayout::DateAndTime);
    rowLayout()->addWidget(m_datePicker);
    finishLayout();
    // m_setting tells a value loaded by setAbsoluteAlarmTrigger() from a change by the user; only
    // the latter goes to the delegate.
    connect(m_datePicker, &QDDatePicker::dateValueChanged, this, [this] {
        if (!m_setting)
            timeChanged();
    });
}

QDateTime AbsoluteAlarmRowView::absoluteTrigger() const { return m_datePicker->dateValue(); }

void AbsoluteAlarmRowView::setAbsoluteAlarmTrigger(const QDateTime &date)
{
    m_setting = true;
    m_datePicker->setDateValue(date);
    m_setting = false;
}

void AbsoluteAlarmRowView::makeActive() { m_datePicker->setFocus(Qt::OtherFocusReason); }

void AbsoluteAlarmRowView::timeChanged() { sendValueChanged(); }

// ---- offset row ----

namespace {

QLineEdit *countField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("textField"));
    field->setFixedWidth(36);
    field->setAlignment(Qt::AlignRight);
    return field;
}

QString countText(double count)
{
    // With the default six digits 1234567 would become "1.23457e+06", which alarmCountOf() reads
    // as 1.
    return QString::number(count, 'g', 15);
}

} // namespace

RelativeAlarmRowView::RelativeAlarmRowView(QWidget *parent) : AlarmRowBase(parent)
{
    using namespace AlarmUnitTag;
    setObjectName(QStringLiteral("RelativeAlarmRowView"));
    m_textField = countField(this);
    m_unitPopUp = new AlarmUnitPopUp(this, {{MinutesBefore, L("minutes before")},
                                            {HoursBefore, L("hours before")},
                                            {DaysBefore, L("days before")},
                                            {MinutesAfter, L("minutes after")},
                                            {HoursAfter, L("hours after")},
                                            {DaysAfter, L("days after")},
                                            {SwitchToDate, L("on date")}});
    rowLayout()->addWidget(m_textField);
    rowLayout()->addWidget(m_unitPopUp);
    finishLayout();
    connect(m_textField, &QLineEdit::textEdited, this, [this] {
        if (!m_setting)
            sendValueChanged();
    });
    // activated comes from the user's choice and not from setCurrentIndex(), so selectTag() does
    // not set this off.
    connect(m_unitPopUp, &QComboBox::activated, this, [this] { timeUnitChanged(); });
}

QComboBox *RelativeAlarmRowView::timeUnitPopup() const { return m_unitPopUp; }
int RelativeAlarmRowView::selectedTag() const { return m_unitPopUp->selectedTag(); }

// "3" with hours before gives 10800, with hours after -10800. A typed minus turns the side round:
// "-5" with minutes before gives -300.
double RelativeAlarmRowView::relativeTrigger() const
{
    return double(alarmCountOf(m_textField->text())) * AlarmUnitTag::secondsPerUnit(selectedTag());
}

void RelativeAlarmRowView::setRelativeAlarmTrigger(double seconds)
{
    // For example, -7200 shows as "2" with hours after.
    const RelativeAlarmDisplay shown = relativeAlarmDisplay(seconds);
    m_setting = true;
    m_textField->setText(countText(shown.count));
    m_unitPopUp->selectTag(shown.tag);
    m_setting = false;
}

void RelativeAlarmRowView::makeActive() { m_textField->setFocus(Qt::OtherFocusReason); }

void RelativeAlarmRowView::timeUnitChanged()
{
    AlarmRowDelegate *d = delegate();
    if (!d)
        return;
    // This entry is not a unit but a request for another kind of row, so it is not reported as a
    // changed value.
    if (selectedTag() == AlarmUnitTag::SwitchToDate)
        d->toggleAlarmRowTypes(this);
    else
        d->alarmValueChanged(this);
}

// ---- all-day offset row ----

AllDayRelativeAlarmRowView::AllDayRelativeAlarmRowView(QWidget *parent) : AlarmRowBase(parent)
{
    using namespace AlarmUnitTag;
    setObjectName(QStringLiteral("AllDayRelativeAlarmRowView"));
    m_textField = countField(this);
    m_unitPopUp = new AlarmUnitPopUp(this, {{DaysBefore, L("days before")},
                                            {DaysAfter, L("days after")},
                                            {OnTheDay, L("on the day")},
                                            {SwitchToDate, L("on date")}});
    m_timePicker = new QDDatePicker(this);
    m_timePicker->setObjectName(QStringLiteral("timePicker"));
    m_timePicker->setLocaleLayout(QDDatePicker::LocaleLayout::Time);
    // Two lines: count and unit, then the time of day.
    QHBoxLayout *top = rowLayout();
    top->addWidget(m_textField);
    const int spacerIndex = top->count();
    top->addSpacing(4);
    top->addWidget(m_unitPopUp);
    finishLayout();
    auto *second = new QHBoxLayout;
    // The margin is the minus button's 18 pixels plus the row's spacing of 4, which puts the time
    // under the count field.
    second->setContentsMargins(22, 0, 0, 0);
    second->addWidget(m_timePicker);
    second->addStretch(1);
    outerLayout()->addLayout(second);
    // When spacerIndex was taken the count field was at 0 and the spacer at 1; finishLayout() has
    // since put the minus button in front, so the spacer is now at 2.
    m_constraint = new AlarmRowSpacing(top, spacerIndex + 1, this);
    m_constraint->setConstant(4);
    // Kept as the width to go back to when the count field returns.
    m_loadedConstant = m_constraint->constant();
    connect(m_textField, &QLineEdit::textEdited, this, [this] {
        if (!m_setting)
            sendValueChanged();
    });
    connect(m_timePicker, &QDDatePicker::dateValueChanged, this, [this] {
        if (!m_setting)
            sendValueChanged();
    });
    connect(m_unitPopUp, &QComboBox::activated, this, [this] { timeUnitChanged(); });
}

QComboBox *AllDayRelativeAlarmRowView::timeUnitPopup() const { return m_unitPopUp; }
int AllDayRelativeAlarmRowView::selectedTag() const { return m_unitPopUp->selectedTag(); }

// Works out the alarm's moment and returns how far it lies before the reference. With a reference
// at midnight, "1" with days before and a time of 9:00 the alarm is 15 hours earlier, so the
// result is 54000; "on the day" at 9:00 gives -32400.
double AllDayRelativeAlarmRowView::relativeTrigger() const
{
    using namespace AlarmUnitTag;
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double reference = secondsOf(m_referenceDate);
    const double c = double(alarmCountOf(m_textField->text()));
    // For "on the day" the base stays at the reference, and the number still held by the hidden
    // count field has no effect.
    double base = reference;
    if (selectedTag() == DaysBefore)
        base = reference - c * 86400;
    else if (selectedTag() == DaysAfter)
        base = reference + c * 86400;
    const double alarm = timeWithTimeOfDayFrom(zone, base, secondsOf(m_timePicker->dateValue()));
    return reference - alarm;
}

// The reverse of relativeTrigger(). It reads m_referenceDate, which therefore has to be set first.
// With a reference at midnight, 54000 becomes "1", days before and 9:00.
void AllDayRelativeAlarmRowView::setRelativeAlarmTrigger(double seconds)
{
    using namespace AlarmUnitTag;
    const km::TimeZone zone = cachedDefaultTimeZone();
    const double reference = secondsOf(m_referenceDate);
    const double alarm = reference - seconds;
    const std::int64_t d = daysBetweenInTimeZone(zone, reference, alarm);
    m_setting = true;
    m_textField->setText(QString::number(std::llabs(d)));
    // The count field shows no sign, so the sign of d survives only in the unit: positive means
    // the alarm's day comes before the reference day.
    m_unitPopUp->selectTag(d == 0 ? OnTheDay : (d > 0 ? DaysBefore : DaysAfter));
    m_timePicker->setDateValue(dateTimeOf(alarm));
    m_setting = false;
    // Has to follow selectTag(), because the visibility goes by the selected unit. A loaded value
    // takes its layout at once, without animation.
    adjustCountFieldVisibility(false);
}

void AllDayRelativeAlarmRowView::makeActive()
{
    // The count field is hidden for "on the day", so the focus goes to the time instead.
    if (m_textField->isHidden())
        m_timePicker->setFocus(Qt::OtherFocusReason);
    else
        m_textField->setFocus(Qt::OtherFocusReason);
}

void AllDayRelativeAlarmRowView::timeUnitChanged()
{
    AlarmRowDelegate *d = delegate();
    if (selectedTag() == AlarmUnitTag::SwitchToDate) {
        if (d)
            d->toggleAlarmRowTypes(this);
        return;
    }
    if (d)
        d->alarmValueChanged(this);
    // Runs without a delegate too, as it changes only the row's own look.
    adjustCountFieldVisibility(true);
}

void AllDayRelativeAlarmRowView::adjustCountFieldVisibility(bool animated)
{
    const bool onTheDay = selectedTag() == AlarmUnitTag::OnTheDay;
    // isHidden() reports the field's own flag; isVisible() would also be false while the row's
    // window is not on screen yet.
    const bool shown = !m_textField->isHidden();
    // The space is 2 beside a hidden field and the loaded width beside a shown one. When the field
    // already matches the unit, the method returns without moving the focus or emitting
    // countFieldAdjusted.
    double target;
    if (shown && onTheDay)
        target = 2;
    else if (!shown && !onTheDay)
        target = m_loadedConstant;
    else
        return;
    const auto apply = [this, onTheDay] { m_textField->setHidden(onTheDay); };
    if (!animated) {
        apply();
        m_constraint->setConstant(target);
        makeActive();
        emit countFieldAdjusted();
        return;
    }
    // stop() does not emit finished, so the end handler of the interrupted group does not run.
    if (m_animation)
        m_animation->stop();
    auto *group = new QParallelAnimationGroup(this);
    // The property is looked up by name at run time, so renaming it would still compile but leave
    // the spacing without animation.
    auto *spacing = new QPropertyAnimation(m_constraint, "constant", group);
    spacing->setDuration(int(kAnimationSeconds * 1000));
    spacing->setEasingCurve(QEasingCurve::InQuad);
    spacing->setStartValue(m_constraint->constant());
    spacing->setEndValue(target);
    // The count field fades out of the line as its width goes to 0, or comes back to its width.
    const int width = m_textField->width() > 0 ? m_textField->width() : m_textField->sizeHint().width();
    auto *field = new QPropertyAnimation(m_textField, "maximumWidth", group);
    field->setDuration(int(kAnimationSeconds * 1000));
    field->setEasingCurve(QEasingCurve::InQuad);
    field->setStartValue(onTheDay ? width : 0);
    field->setEndValue(onTheDay ? 0 : width);
    // A returning field has to be visible while it widens; a leaving one is hidden only by the
    // finished handler.
    if (!onTheDay)
        m_textField->show();
    connect(group, &QAbstractAnimation::finished, this, [this, apply, width] {
        apply();
        // Puts back the maximum width that a leaving run drove down to 0.
        m_textField->setMaximumWidth(width);
        makeActive();
        emit countFieldAdjusted();
    });
    m_animation = group;
    // The group deletes itself once it has stopped, so nothing else here deletes it.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- the interface file ----

QList<AlarmRowView *> loadAlarmRowView(AlarmRowDelegate *owner)
{
    // The rows have no parent, so the caller owns them. The owner given here is only their
    // delegate and may be null.
    QList<AlarmRowView *> rows{new AbsoluteAlarmRowView, new RelativeAlarmRowView, new AllDayRelativeAlarmRowView};
    for (AlarmRowView *row : rows)
        row->setDelegate(owner);
    return rows;
}

// Builds the whole set, keeps the first row of the wanted kind and deletes the others. The caller
// owns the result, which has no delegate yet; a kind that is not in the set gives null.
AlarmRowView *makeAlarmRowOfKind(AlarmRowView::Kind kind)
{
    if (kind == AlarmRowView::Kind::NoAlarms)
        return new NoAlarmsAlarmRow;
    AlarmRowView *kept = nullptr;
    for (AlarmRowView *row : loadAlarmRowView(nullptr)) {
        if (!kept && row->kind() == kind)
            kept = row;
        else
            delete row;
    }
    return kept;
}

// Goes by the group's existence rather than its state, so it can still be true while
// countFieldAdjusted is being handled.
bool AllDayRelativeAlarmRowView::isAnimating() const { return !m_animation.isNull(); }
