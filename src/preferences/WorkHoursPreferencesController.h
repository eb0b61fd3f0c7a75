// The work hours sheet: for each day of the week ("0" Sunday to "6" Saturday, the segment index)
// the start and end of the working day. It edits working copies of the two settings and stores
// both on Done; Cancel stores nothing. Times are kept with their seconds dropped.
#pragma once

#include "platform/base/Date.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

class QDateTimeEdit;
class QTabBar;

class WorkHoursPreferencesController : public QDialog {
    Q_OBJECT
public:
    static inline const QString kStartKey = QStringLiteral("KMWorkHoursStartTimeDictionary");
    static inline const QString kEndKey = QStringLiteral("KMWorkHoursEndTimeDictionary");

    explicit WorkHoursPreferencesController(QWidget *parent = nullptr);

    // Working copies, segment labels (the short weekday names of formatter type 15), the first day.
    void windowDidLoad();
    QString keyForDayOfWeek() const;
    void changeDay();
    void setDateValuesForSelectedDay();
    static km::Date dateWithZeroSeconds(km::Date date);
    void changeStartHour();
    void changeEndHour();
    // Stores both working copies (start first) and ends the sheet with 1.
    void done_();
    // Ends the sheet with 0.
    void cancel();

    const QVariantMap &startWorkHours() const { return m_startWorkHours; }
    const QVariantMap &endWorkHours() const { return m_endWorkHours; }
    QTabBar *dayNameSegment() const { return m_dayNameSegment; }
    QDateTimeEdit *startDatePicker() const { return m_startDatePicker; }
    QDateTimeEdit *endDatePicker() const { return m_endDatePicker; }
    // A picker's date (seconds since 2001 in the default zone's reading).
    static km::Date pickerDate(const QDateTimeEdit *picker);
    static void setPickerDate(QDateTimeEdit *picker, km::Date date);

private:
    QVariantMap m_startWorkHours;
    QVariantMap m_endWorkHours;
    QTabBar *m_dayNameSegment;
    QDateTimeEdit *m_startDatePicker;
    QDateTimeEdit *m_endDatePicker;
    bool m_showing = false;
};
