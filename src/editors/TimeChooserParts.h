// What the time chooser talks to and the editor windows' share provides: the time-zone pickers,
// the alarm rows and the custom repeat editor, made by factories that share installs. Until a
// factory is set none is made: the zone pop-ups stay empty, no alarm row is added (the error is
// logged) and the custom repeat item is disabled.
#pragma once

#include "foundation/dates/TimeZone.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class TimeChooserZonePicker;

class KMDTimeZonePickerDelegate {
public:
    virtual ~KMDTimeZonePickerDelegate() = default;
    // zone: none for the local option.
    virtual void didSelectWithTimeZone(const std::optional<km::TimeZone> &zone, TimeChooserZonePicker *picker) = 0;
};

// What the time chooser needs of the picker that drives one of its zone pop-ups (KMDTimeZonePicker;
// tests give fakes).
class TimeChooserZonePicker {
public:
    virtual ~TimeChooserZonePicker() = default;
    virtual void select(const km::TimeZone &zone) = 0;
    virtual void selectLocalOption() = 0;
    virtual void setShowLocalOption(bool show) = 0;
    virtual bool showsLocalOption() const = 0;
    // While its window for typing a zone is open.
    virtual bool isManualTimePickerOpen() const = 0;
    virtual void prepareToDismiss() = 0;

    // (pop-up, zones to include, delegate) → picker.
    using Factory = std::function<std::unique_ptr<TimeChooserZonePicker>(QComboBox *, const QList<km::TimeZone> &,
                                                                          KMDTimeZonePickerDelegate *)>;
    static void setFactory(Factory factory);
    static const Factory &factory();
};

class AlarmRowView;

// A host of alarm rows; it answers only the messages it overrides (the others do nothing).
class AlarmRowDelegate {
public:
    virtual ~AlarmRowDelegate() = default;
    virtual void addAlarmRow() {}
    virtual void removeAlarmRow(AlarmRowView *) {}
    virtual void alarmValueChanged(AlarmRowView *) {}
    virtual void toggleAlarmRowTypes(AlarmRowView *) {}
};

// One alarm row (or the no-alarms placeholder) in the chooser's alarm stack.
class AlarmRowView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Absolute, Relative, AllDayRelative, NoAlarms };
    explicit AlarmRowView(QWidget *parent = nullptr) : QWidget(parent) {}

    virtual Kind kind() const = 0;
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    virtual bool plusButtonIsHidden() const { return m_plusHidden; }
    virtual void setPlusButtonIsHidden(bool hidden) { m_plusHidden = hidden; }
    bool defaultAlarm() const { return m_default; }
    void setDefaultAlarm(bool isDefault) { m_default = isDefault; }
    AlarmRowDelegate *delegate() const { return m_delegate; }
    void setDelegate(AlarmRowDelegate *delegate) { m_delegate = delegate; }
    virtual void makeActive() {}

    // Absolute rows.
    virtual QDateTime absoluteTrigger() const { return {}; }
    virtual void setAbsoluteAlarmTrigger(const QDateTime &) {}
    // Relative rows: seconds before the reference date.
    virtual double relativeTrigger() const { return 0; }
    virtual void setRelativeAlarmTrigger(double) {}
    // All-day relative rows.
    virtual void setReferenceDate(const QDateTime &) {}

    using Factory = std::function<AlarmRowView *(Kind)>;
    static void setFactory(Factory factory);
    static const Factory &factory();

private:
    int m_tag = 0;
    bool m_plusHidden = false;
    bool m_default = false;
    AlarmRowDelegate *m_delegate = nullptr;
};

class CustomRecurrenceEditor;

class KMDCustomRecurrencePickerDelegate {
public:
    virtual ~KMDCustomRecurrencePickerDelegate() = default;
    // Both optional: a host answers the ones it overrides.
    virtual void customRecurrencePickerDidSave(CustomRecurrenceEditor *) {}
    virtual void customRecurrencePickerDidCancel(CustomRecurrenceEditor *) {}
};

// What the time chooser needs of the custom repeat editor (KMDCustomRecurrenceRuleController);
// tests give fakes. Lists are QVariantList values; an invalid QVariant is none.
class CustomRecurrenceEditor {
public:
    virtual ~CustomRecurrenceEditor() = default;
    virtual void setDelegate(KMDCustomRecurrencePickerDelegate *delegate) = 0;
    virtual void setCenterPoint(const QPoint &screenPoint) = 0;
    virtual void setReferenceDate(const QDateTime &date) = 0;
    virtual void setFrameTrackingWindow(QWidget *window) = 0;
    virtual void setupEditorWithRecurrenceType(int type, int interval, const QVariant &daysOfTheWeek,
                                               const QVariant &daysOfTheMonth, const QVariant &monthsOfTheYear,
                                               const QVariant &nthWeekDays) = 0;
    virtual void setupEditorWithDefaultValues() = 0;

    virtual int recurrenceType() const = 0;
    virtual int interval() const = 0;
    virtual QVariant recurrenceDaysOfTheWeek() const = 0;
    virtual QVariant recurrenceDaysOfTheMonth() const = 0;
    virtual QVariant recurrenceMonthsOfTheYear() const = 0;
    virtual QVariant nthWeekDaysOfTheMonth() const = 0;

    using Factory = std::function<std::unique_ptr<CustomRecurrenceEditor>()>;
    static void setFactory(Factory factory);
    static const Factory &factory();
};

// A label that shows its text as a link (blue, underlined) while the mouse is over it and it has
// an action, and runs the action when the mouse is released over it.
class HoverableClickableTextField : public QLabel {
    Q_OBJECT
public:
    explicit HoverableClickableTextField(QWidget *parent = nullptr);
    void setAction(std::function<void(HoverableClickableTextField *)> action) { m_action = std::move(action); }
    bool hasAction() const { return bool(m_action); }
    void updateTextStyle();
    bool showsLinkStyle() const { return m_linkStyle; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(HoverableClickableTextField *)> m_action;
    bool m_linkStyle = false;
    bool m_hover = false;
};
