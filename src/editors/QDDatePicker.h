// The date and time field of the item editors: a QDateTimeEdit that can hold no date (shown as
// "None"), opens an expanded picker window on a single click, and keeps its no-date state in step
// with its value binding. Typed keys go section by section as in a desktop time field ("2:00 PM"
// typed over "3:00 PM" gives 2:00 PM; "14:30" and "7.45" in a 24-hour locale).
//
// Values are absolute times in a QDateTime (invalid = no date). The field shows them as the wall
// clock of its display zone (the default zone unless set). While no date is held the edit holds
// the distant future inside and dateValue() answers an invalid QDateTime.
//
// Note: with enableNoDateTime, a real date of exactly 2001-01-01 00:00:00 UTC reads as no date;
// the stored form of a missing date relies on it.
#pragma once

#include "editors/PropertyBinding.h"
#include "foundation/dates/TimeZone.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>

class DateTimeFieldTyping;
class QDDatePicker;

// What a date picker needs of its expanded picker window (QDDatePickerExpandedWindow); made by a
// factory the editors' start-up installs (tests give fakes).
class ExpandedDatePickerWindow {
public:
    virtual ~ExpandedDatePickerWindow() = default;
    virtual void setParentDatePicker(QDDatePicker *picker) = 0;
    // Places a window kept from an earlier click at the picker's rectangle again.
    virtual void setContentRect(const QRect &) {}
    // Makes the window key and brings it to the front.
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderOut() = 0;

    // (screen rectangle, element flags, showing no date) → window; none while unset.
    using Factory = std::function<std::unique_ptr<ExpandedDatePickerWindow>(const QRect &, unsigned, bool)>;
    static void setFactory(Factory factory);
    static const Factory &factory();
};

class QDDatePicker : public QDateTimeEdit {
    Q_OBJECT
    Q_PROPERTY(QDateTime dateValue READ dateValue WRITE setDateValue NOTIFY dateValueChanged)
    Q_PROPERTY(bool isNoDate READ isNoDate WRITE setIsNoDate NOTIFY isNoDateChanged)
    Q_PROPERTY(bool enableNoDateTime READ enableNoDateTime WRITE setEnableNoDateTime)
public:
    // Element bits: hour 0x08, minute 0x04, second 0x02; day 0x20, month 0x40, year 0x80.
    enum Element : unsigned {
        SecondElement = 0x02, MinuteElement = 0x04, HourElement = 0x08,
        DayElement = 0x20, MonthElement = 0x40, YearElement = 0x80,
        HourMinuteElements = 0x0c, TimeElements = 0x0e, DateElements = 0xe0,
    };

    explicit QDDatePicker(QWidget *parent = nullptr);
    ~QDDatePicker() override;

    bool enableNoDateTime() const { return m_enableNoDateTime; }
    void setEnableNoDateTime(bool enable) { m_enableNoDateTime = enable; }
    bool isNoDate() const { return m_isNoDate; }
    void setIsNoDate(bool noDate);

    // Invalid while no date is held.
    QDateTime dateValue() const;
    // Invalid, or exactly 0 s since 2001-01-01 with enableNoDateTime: no date. Whole seconds are
    // dropped while hour and minute show.
    void setDateValue(const QDateTime &value);

    // The date a click on an empty field starts from; invalid = now.
    QDateTime defaultDate() const { return m_defaultDate; }
    void setDefaultDate(const QDateTime &date) { m_defaultDate = date; }

    // The zone whose wall clock is shown; none = the default zone.
    void setDisplayTimeZone(const std::optional<km::TimeZone> &zone);
    std::optional<km::TimeZone> displayTimeZone() const { return m_zone; }

    // Shows the date, the time of day or both as the locale writes them, the time in 12- or
    // 24-hour form as the 24-hour setting says; followed again on a locale or zone change.
    enum class LocaleLayout { None, Date, Time, DateAndTime };
    void setLocaleLayout(LocaleLayout layout);
    LocaleLayout localeLayout() const { return m_layout; }
    static QString localeDateFormat();
    static QString localeTimeFormat();

    unsigned datePickerElements() const;
    // The text part, where clicks and keys land.
    QLineEdit *textField() const { return lineEdit(); }

    // The value binding: this field follows model.key (its no-date state too), and pushes what the
    // user sets through updateControlValue().
    void bindValue(QObject *model, const char *key, km::BindingOptions options = {});
    void unbindValue();
    // Pushes a value to the bound model (transformed, validated; a refusal shows a sheet and sets
    // nothing), or, unbound, sets it here.
    void updateControlValue(const QDateTime &value);

    ExpandedDatePickerWindow *expandedWindow() const { return m_expandedWindow.get(); }
    // The rectangle of the expanded window for this field, in screen coordinates.
    QRect expandedWindowRect() const;

    // The "None" text and its colour (focus colour while focused, else the disabled text colour).
    static QString noDateString();
    QColor noDateStringColor() const;
    QFont noDateStringFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void dateValueChanged();
    void isNoDateChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private slots:
    void observedValueChanged();

private:
    void applyLocaleLayout();
    // A click on the field or its text; answers false when a disabled field ignored it.
    bool handleClick(bool doubleClick);
    void focusNextKeyView();
    QDateTime stripSeconds(const QDateTime &value) const;
    void showAbsolute(double t);
    double shownAbsolute() const;
    km::TimeZone zone() const;

    bool m_enableNoDateTime = false;
    bool m_isNoDate = false;
    bool m_settingValue = false;
    QDateTime m_defaultDate;
    std::optional<km::TimeZone> m_zone;
    std::unique_ptr<ExpandedDatePickerWindow> m_expandedWindow;
    std::optional<QPalette> m_prevPalette;
    QPointer<QObject> m_boundObject;
    QByteArray m_boundKey;
    km::BindingOptions m_bindingOptions;
    QMetaObject::Connection m_observation;
    LocaleLayout m_layout = LocaleLayout::None;
    quint64 m_zoneToken = 0;
    DateTimeFieldTyping *m_typing;
};
