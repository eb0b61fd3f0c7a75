// A DURATION value over libical's icaldurationtype.
#pragma once

#include "icalendar/ICObject.h"

class ICDate;

class ICDurationValue : public ICObject {
public:
    ICDurationValue() : m_d(icaldurationtype_null_duration()) {}
    explicit ICDurationValue(const struct icaldurationtype &d) : m_d(d) {}

    static std::shared_ptr<ICDurationValue> durationFromDurationValue(const struct icaldurationtype &d)
    {
        return std::make_shared<ICDurationValue>(d);
    }
    // libical's normalisation: whole weeks as weeks, else days, hours, minutes, seconds.
    static std::shared_ptr<ICDurationValue> durationFromInt(int seconds);
    // Start minus end (libical's icaltime_subtract), normalised; null dates count as the null time.
    static std::shared_ptr<ICDurationValue> durationBetweenStartTimeAndEndTime(const ICDate *start, const ICDate *end);

    struct icaldurationtype icaldurationtype() const { return m_d; }
    struct icaldurationtype icalduration() const { return m_d; }
    void setDuration(const struct icaldurationtype &d) { m_d = d; }

    bool isValid() const { return m_d.is_neg != -1; }
    bool isNull() const { return icaldurationtype_is_null_duration(m_d); }
    bool isNegative() const { return !isNull() && m_d.is_neg != 0; }
    unsigned seconds() const { return isNull() ? 0 : m_d.seconds; }
    unsigned minutes() const { return isNull() ? 0 : m_d.minutes; }
    unsigned hours() const { return isNull() ? 0 : m_d.hours; }
    unsigned days() const { return isNull() ? 0 : m_d.days; }
    unsigned weeks() const { return isNull() ? 0 : m_d.weeks; }
    void setSeconds(unsigned v);
    void setMinutes(unsigned v);
    void setHours(unsigned v);
    void setDays(unsigned v);
    void setWeeks(unsigned v);
    void setIsNegative(bool negative);
    int totalSeconds() const;

    // libical's text ("PT0S" for a null duration, "-PT15M").
    QByteArray iCalStringAsChar() const override;

private:
    void setPart(unsigned v, unsigned unitSeconds, unsigned ::icaldurationtype::*field);
    struct icaldurationtype m_d;
};

using ICDurationValuePtr = std::shared_ptr<ICDurationValue>;
