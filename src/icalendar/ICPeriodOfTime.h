// A PERIOD value: a start with an end or a duration.
#pragma once

#include "icalendar/ICDate.h"
#include "icalendar/ICDurationValue.h"

// Keeps one libical period struct as its only state: factories fill it, setters convert objects
// into its fields, and getters turn the fields back into objects on request. A default object
// holds libical's null period. toIcalperiodtype() returns the struct by value, so edits to the
// result do not reach this object.
class ICPeriodOfTime : public ICObject {
public:
    ICPeriodOfTime() : m_p(icalperiodtype_null_period()) {}
    explicit ICPeriodOfTime(const icalperiodtype &p) : m_p(p) {}

    static std::shared_ptr<ICPeriodOfTime> periodWithIcalperiod(const icalperiodtype &p) { return std::make_shared<ICPeriodOfTime>(p); }
    static std::shared_ptr<ICPeriodOfTime> periodWithUTF8String(const char *text);
    // The temporary UTF-8 array lives until the whole call returns, so the pointer stays valid
    // during parsing.
    static std::shared_ptr<ICPeriodOfTime> periodWithString(const QString &text) { return periodWithUTF8String(text.toUtf8().constData()); }

    ICDatePtr startTime() const { return ICDate::dateWithIcaltimetype(m_p.start); }
    void setStartTime(const ICDate *d);
    ICDatePtr endTime() const { return ICDate::dateWithIcaltimetype(m_p.end); }
    void setEndTime(const ICDate *d);
    ICDurationValuePtr duration() const { return ICDurationValue::durationFromDurationValue(m_p.duration); }
    void setDuration(const ICDurationValue *d);

    icalperiodtype toIcalperiodtype() const { return m_p; }
    QByteArray iCalStringAsChar() const override;
    QString icalString() const { return iCalString(); }

private:
    icalperiodtype m_p;
};

using ICPeriodOfTimePtr = std::shared_ptr<ICPeriodOfTime>;
