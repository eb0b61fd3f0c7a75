/*
 * Shows and edits a moment in time as the wall clock of a chosen zone, with an optional empty
 * state painted as "None". The underlying field holds the wall-clock digits as if they were UTC,
 * and two conversions translate to and from the real moment. A user edit of a bound field is
 * written to the model, and the model's change signal brings the value back into the display. A
 * flag marks changes made by code, so they are not taken for edits. Clicks also open a pop-up
 * window supplied by a registered factory.
 */
#include "editors/QDDatePicker.h"

#include "editors/DateTimeFieldTyping.h"
#include "editors/EditorDates.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/NotificationCenter.h"
#include "store/KMCalCalendarStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace {

// The static is made on first use, so a factory can be registered at start-up whatever the order
// in which other statics are initialised.
ExpandedDatePickerWindow::Factory &expandedFactory()
{
    static ExpandedDatePickerWindow::Factory f;
    return f;
}

} // namespace

void ExpandedDatePickerWindow::setFactory(Factory factory)
{
    expandedFactory() = std::move(factory);
}

const ExpandedDatePickerWindow::Factory &ExpandedDatePickerWindow::factory()
{
    return expandedFactory();
}

QDDatePicker::QDDatePicker(QWidget *parent)
    : QDateTimeEdit(parent), m_typing(new DateTimeFieldTyping(this, false))
{
    // With the field in UTC the digits are plain numbers: no daylight-saving jump of the
    // computer's own zone can reject or move a typed hour. The range also replaces the default
    // lower limit of 1752 with the year 100.
    setTimeSpec(Qt::UTC);
    setDateTimeRange(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC),
                     QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    lineEdit()->installEventFilter(this);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // Set around changes made by code, such as showing a value or switching the format; those
        // must not be written to the model.
        if (m_settingValue)
            return;
        // A user edit: leave the no-date state and push the value.
        const QDateTime value = dateTimeOf(shownAbsolute());
        emit dateValueChanged();
        if (m_boundObject)
            updateControlValue(value);
    });
}

QDDatePicker::~QDDatePicker()
{
    // The observer's callback holds this object, so it has to be removed before the picker is
    // gone.
    if (m_zoneToken)
        km::NotificationCenter::defaultCenter().removeObserver(m_zoneToken);
    unbindValue();
}

QString QDDatePicker::localeDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Four-digit years: a two-digit year field cannot reach most years.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QString QDDatePicker::localeTimeFormat()
{
    return km::datetime::timeFormatState().is24Hour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP");
}

// The observer is registered once, with the first real layout. Later calls just change the stored
// layout, which the callback reads when it runs; with None it leaves the display format as it is.
void QDDatePicker::setLocaleLayout(LocaleLayout layout)
{
    m_layout = layout;
    if (!m_zoneToken && layout != LocaleLayout::None) {
        // Posted after the program has reset its date caches for a new locale or zone.
        m_zoneToken = km::NotificationCenter::defaultCenter().observe(DateTimeTimeZoneChanged, nullptr, this,
                                                                      [this](const km::Notification &) {
                                                                          setLocale(QLocale());
                                                                          applyLocaleLayout();
                                                                      });
    }
    applyLocaleLayout();
}

void QDDatePicker::applyLocaleLayout()
{
    QString format;
    switch (m_layout) {
    case LocaleLayout::None:
        return;
    case LocaleLayout::Date:
        format = localeDateFormat();
        break;
    case LocaleLayout::Time:
        format = localeTimeFormat();
        break;
    case LocaleLayout::DateAndTime:
        format = localeDateFormat() + QLatin1Char(' ') + localeTimeFormat();
        break;
    }
    if (format == displayFormat())
        return;
    // The former flag is put back rather than cleared, so a call made inside another guarded
    // change stays guarded. The guard is needed because a new format can alter the held date and
    // announce it like an edit.
    const bool setting = m_settingValue;
    m_settingValue = true;
    setDisplayFormat(format);
    m_settingValue = setting;
    updateGeometry();
}

// The default zone is asked for on each call, so a picker without its own zone follows a change of
// the default.
km::TimeZone QDDatePicker::zone() const
{
    return m_zone ? *m_zone : cachedDefaultTimeZone();
}

// In a zone two hours ahead of UTC, 10:00 UTC is shown as 12:00, and shownAbsolute() turns 12:00
// back into 10:00. The distant future stands for "no real date" and passes both ways unshifted; a
// zone offset could move it below the limit that marks it.
void QDDatePicker::showAbsolute(double t)
{
    const km::TimeZone z = zone();
    const double wall = t >= km::Date::kDistantFuture ? t : z.localTime(t);
    m_settingValue = true;
    setDateTime(dateTimeOf(wall).toTimeSpec(Qt::UTC));
    m_settingValue = false;
}

double QDDatePicker::shownAbsolute() const
{
    const double wall = secondsOf(dateTime());
    if (wall >= km::Date::kDistantFuture)
        return wall;
    return zone().timeFromLocalTime(wall);
}

void QDDatePicker::setDisplayTimeZone(const std::optional<km::TimeZone> &zone)
{
    const bool noDate = m_isNoDate;
    // Read with the old zone before the new one is stored, so the moment stays and the digits
    // move: 12:00 at two hours ahead becomes 19:00 at nine hours ahead. An empty picker has no
    // moment to keep.
    const double t = shownAbsolute();
    m_zone = zone;
    if (!noDate)
        showAbsolute(t);
}

unsigned QDDatePicker::datePickerElements() const
{
    const Sections s = displayedSections();
    unsigned e = 0;
    // An AM/PM section counts as part of the hour, so "h:mm AP" reports hour and minute.
    if (s & (HourSection | AmPmSection))
        e |= HourElement;
    if (s & MinuteSection)
        e |= MinuteElement;
    if (s & SecondSection)
        e |= SecondElement;
    if (s & DaySection)
        e |= DayElement;
    if (s & MonthSection)
        e |= MonthElement;
    if (s & YearSection)
        e |= YearElement;
    return e;
}

// The field below still holds a date in the empty state, so callers must use this and not
// dateTime().
QDateTime QDDatePicker::dateValue() const
{
    if (m_isNoDate)
        return {};
    return dateTimeOf(shownAbsolute());
}

// Applies when both hour and minute are shown; a date-only field keeps the value unchanged. The
// seconds are taken from the wall clock, so the shown time lands on a full minute: 12:34:56 loses
// 56 and becomes 12:34:00.
QDateTime QDDatePicker::stripSeconds(const QDateTime &value) const
{
    if ((datePickerElements() & HourMinuteElements) != HourMinuteElements || !value.isValid())
        return value;
    const double t = secondsOf(value);
    const km::TimeZone z = zone();
    const double wall = z.localTime(t);
    const double seconds = std::fmod(std::floor(wall), 60.0);
    // fmod keeps the sign of a time before the reference date: -10 gives -10, which becomes 50,
    // and subtracting it lands on -60, the start of that minute.
    return dateTimeOf(t - (seconds < 0 ? seconds + 60 : seconds));
}

// When the empty state is allowed, both an invalid value and one of exactly 0 seconds mean no
// date. When it is not, an invalid value shows the distant future. The signal depends on the
// visible result: in an hour-and-minute field, setting 12:34:56 over 12:34:00 sends none.
void QDDatePicker::setDateValue(const QDateTime &value)
{
    const bool noDate = m_enableNoDateTime && (!value.isValid() || secondsOf(value) == 0.0);
    const QDateTime before = dateValue();
    setIsNoDate(noDate);
    if (noDate) {
        showAbsolute(km::Date::kDistantFuture);
        update();
    } else if (value.isValid()) {
        showAbsolute(secondsOf(stripSeconds(value)));
    } else {
        showAbsolute(km::Date::kDistantFuture);
    }
    if (dateValue() != before)
        emit dateValueChanged();
}

// Changes the look and the flag, not the held date; setDateValue() does both. A picker that does
// not allow the empty state turns the request into false.
void QDDatePicker::setIsNoDate(bool noDate)
{
    noDate = noDate && m_enableNoDateTime;
    if (noDate == m_isNoDate)
        return;
    m_isNoDate = noDate;
    if (noDate) {
        // The normal palette is saved once and restored on leaving; saving it again while hidden
        // would store the transparent colours as the normal ones.
        if (!m_prevPalette) {
            // Hides the date text; "None" is painted in its place.
            m_prevPalette = lineEdit()->palette();
            QPalette p = *m_prevPalette;
            p.setColor(QPalette::Text, Qt::transparent);
            p.setColor(QPalette::HighlightedText, Qt::transparent);
            p.setColor(QPalette::Highlight, Qt::transparent);
            lineEdit()->setPalette(p);
        }
    } else if (m_prevPalette) {
        lineEdit()->setPalette(*m_prevPalette);
        m_prevPalette.reset();
    }
    // The size hint depends on the empty state, so the layout has to ask again.
    updateGeometry();
    update();
    emit isNoDateChanged();
}

QString QDDatePicker::noDateString()
{
    return KMLocalizedString(QStringLiteral("None"));
}

QFont QDDatePicker::noDateStringFont() const
{
    return QApplication::font(this);
}

QColor QDDatePicker::noDateStringColor() const
{
    // The line edit's own highlight is transparent in the empty state, so the colour of "None" is
    // what shows the focus.
    if (hasFocus())
        return palette().color(QPalette::Active, QPalette::Highlight);
    return palette().color(QPalette::Disabled, QPalette::Text);
}

QSize QDDatePicker::sizeHint() const
{
    // The extra 10 and 3 match the left and top inset at which paintEvent() draws the text.
    if (m_isNoDate)
        return QFontMetrics(noDateStringFont()).size(Qt::TextSingleLine, noDateString()) + QSize(10, 3);
    return QDateTimeEdit::sizeHint();
}

QSize QDDatePicker::minimumSizeHint() const
{
    return m_isNoDate ? sizeHint() : QDateTimeEdit::minimumSizeHint();
}

void QDDatePicker::paintEvent(QPaintEvent *event)
{
    // The base class draws first so that the text lands on top of the frame. The line edit is a
    // child and paints later, which is why its date text has to be transparent.
    QDateTimeEdit::paintEvent(event);
    if (!m_isNoDate)
        return;
    QPainter painter(this);
    painter.setFont(noDateStringFont());
    painter.setPen(noDateStringColor());
    const QFontMetrics fm(noDateStringFont());
    const QRect r(rect().left() + 10, rect().top() + 3, rect().width(), fm.height());
    painter.drawText(r, Qt::AlignLeft | Qt::AlignTop, noDateString());
}

// With the field's left at 100 and its lower edge at 200, a date picker gets a square from 97, 169
// that reaches down to 359. A time-only picker gets 115 by 30 from 97, 174, ending at 204. Dates
// are tested first, so a field with both gets the larger window.
QRect QDDatePicker::expandedWindowRect() const
{
    const QRect field(mapToGlobal(QPoint(0, 0)), size());
    const unsigned e = datePickerElements();
    // Placed 3 left of the field, reaching the given distance below its bottom edge.
    if (e & DateElements)
        return QRect(field.left() - 3, field.bottom() + 1 + 159 - 190, 190, 190);
    if (e & TimeElements)
        return QRect(field.left() - 3, field.bottom() + 1 + 4 - 30, 115, 30);
    return window()->frameGeometry();
}

// The answer tells the caller whether the click may go on to the base class; a disabled picker
// says no. A single click opens the pop-up and a double click puts it away.
bool QDDatePicker::handleClick(bool doubleClick)
{
    m_typing->reset();
    if (!isEnabled())
        return false;
    if (doubleClick) {
        if (m_expandedWindow)
            m_expandedWindow->orderOut();
        return true;
    }
    const QRect rect = expandedWindowRect();
    // Clicking an empty picker gives it a date at once, the default date or else the present time,
    // and writes it to the model before the pop-up appears.
    if (m_isNoDate) {
        const QDateTime start = m_defaultDate.isValid() ? m_defaultDate : km::Date::now().toQDateTime();
        setDateValue(start);
        updateControlValue(dateValue());
    }
    // One window a picker: made on the first click, kept and shown again on later ones.
    if (m_expandedWindow) {
        m_expandedWindow->setContentRect(rect);
        m_expandedWindow->makeKeyAndOrderFront();
    } else if (const auto &factory = ExpandedDatePickerWindow::factory()) {
        // The factory may answer null; the click then still counts as handled and no window is
        // shown.
        if (auto made = factory(rect, datePickerElements(), m_enableNoDateTime)) {
            m_expandedWindow = std::move(made);
            m_expandedWindow->setParentDatePicker(this);
            m_expandedWindow->makeKeyAndOrderFront();
        }
    }
    return true;
}

// The chain is a ring, so coming back to this picker means nothing else can take the focus, and it
// stays here.
void QDDatePicker::focusNextKeyView()
{
    // The next widget of the chain outside this field (its line edit is in the chain too).
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
}

bool QDDatePicker::event(QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Digits typed before a focus change must not be continued by those typed after it.
        m_typing->reset();
    }
    // QWidget's event handling uses Tab to move the focus before keyPressEvent() is reached, so an
    // empty picker has to take the key here. Shift+Tab arrives as a different key and goes to the
    // base class.
    if (event->type() == QEvent::KeyPress && m_isNoDate && hasFocus()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            focusNextKeyView();
            return true;
        }
    }
    return QDateTimeEdit::event(event);
}

bool QDDatePicker::eventFilter(QObject *watched, QEvent *event)
{
    // Clicks on the text land on the line edit.
    if (watched == lineEdit() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A refused click is swallowed here, so the line edit does not place its cursor either.
        if (!handleClick(event->type() == QEvent::MouseButtonDblClick))
            return true;
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

void QDDatePicker::mousePressEvent(QMouseEvent *event)
{
    if (handleClick(false))
        QDateTimeEdit::mousePressEvent(event);
}

void QDDatePicker::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (handleClick(true))
        QDateTimeEdit::mouseDoubleClickEvent(event);
}

// With a date present, the typing helper gets the key first and the base class takes what it
// leaves. In the empty state Tab moves on, Return is passed up, a digit starts a date and other
// keys are swallowed so the hidden date cannot change.
void QDDatePicker::keyPressEvent(QKeyEvent *event)
{
    if (!m_isNoDate || !hasFocus()) {
        if (!isReadOnly() && m_typing->typeKey(event))
            event->accept();
        else
            QDateTimeEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Tab) {
        focusNextKeyView();
        return;
    }
    // Return belongs to the editor holding the field (it saves), also while the field is empty.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isDigit()) {
        // The hidden date is replaced by a start time first, so the digit is typed into a real
        // date; the reset makes it the first digit of its section.
        setDateValue(dateTimeOf(defaultStartTimeForTime(cachedDefaultTimeZone(), km::Date::now().seconds())));
        m_typing->reset();
        if (!m_typing->typeKey(event))
            QDateTimeEdit::keyPressEvent(event);
        // If the digit happens to leave the date as it was, no change signal is sent, so the new
        // date is written to the model explicitly.
        updateControlValue(dateValue());
        return;
    }
    event->accept();
}

// The model's value wins at the start. A null model or unknown property leaves the picker unbound.
// A property without a change signal is read this once, and edits are still written to it. In the
// options the picker is the first side and the model the second.
void QDDatePicker::bindValue(QObject *model, const char *key, km::BindingOptions options)
{
    unbindValue();
    const int index = model ? model->metaObject()->indexOfProperty(key) : -1;
    if (index < 0)
        return;
    const QMetaProperty property = model->metaObject()->property(index);
    m_boundObject = model;
    m_boundKey = key;
    m_bindingOptions = std::move(options);
    if (property.hasNotifySignal()) {
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("observedValueChanged()"));
        m_observation = connect(model, property.notifySignal(), this, slot);
    }
    observedValueChanged();
}

// Also drops the options, so converters and a validator of an old binding cannot act on the next
// one.
void QDDatePicker::unbindValue()
{
    if (m_observation)
        disconnect(m_observation);
    m_observation = {};
    m_boundObject = nullptr;
    m_boundKey.clear();
    m_bindingOptions = {};
}

void QDDatePicker::observedValueChanged()
{
    if (!m_boundObject)
        return;
    QVariant value = m_boundObject->property(m_boundKey.constData());
    if (m_bindingOptions.toFirst)
        value = m_bindingOptions.toFirst(value);
    const QDateTime date = value.toDateTime();
    setIsNoDate(!date.isValid() && m_enableNoDateTime);
    // An invalid date where no empty state is allowed leaves the shown date in place.
    if (date.isValid() || m_enableNoDateTime)
        setDateValue(date);
}

// A bound picker writes just to the model; its display follows through observedValueChanged(), so
// a value adjusted by the model's setter is what appears. An unbound picker shows the value
// directly.
void QDDatePicker::updateControlValue(const QDateTime &value)
{
    if (!m_boundObject) {
        setDateValue(stripSeconds(value));
        return;
    }
    QVariant v = value.isValid() ? QVariant(value) : QVariant();
    if (m_bindingOptions.toSecond)
        v = m_bindingOptions.toSecond(v);
    if (m_bindingOptions.validate) {
        if (const auto refusal = m_bindingOptions.validate(v)) {
            km::AlertRequest request;
            request.window = window();
            request.message = *refusal;
            request.buttons = {QStringLiteral("OK")};
            km::alertPrompter()->present(request, [](int) {});
            // The model still holds the earlier value, so reading it again removes the refused
            // edit from the field.
            observedValueChanged();
            return;
        }
    }
    // Skipping an equal value spares the model a needless write and ends the round trip after a
    // change.
    if (m_boundObject->property(m_boundKey.constData()) != v)
        m_boundObject->setProperty(m_boundKey.constData(), v);
}
