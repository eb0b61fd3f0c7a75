// The DURATION property.
#pragma once

#include "icalendar/ICDurationValue.h"
#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

// Pairs a shared duration value with an X- parameter for the DURATION property. The value may be
// null, which counts as zero length. Since it is held by shared pointer, a change made through
// value() shows in every object that holds the same one.
class ICDuration : public ICProperty {
public:
    ICDuration() = default;
    explicit ICDuration(const ICDurationValuePtr &value) : m_value(value) {}

    static std::shared_ptr<ICDuration> durationWithDurationValue(const ICDurationValuePtr &v) { return std::make_shared<ICDuration>(v); }
    // Exactly these parts, positive, not normalised.
    static std::shared_ptr<ICDuration> durationWithWeeksDaysHoursMinutesSeconds(unsigned w, unsigned d, unsigned h, unsigned m, unsigned s);
    // The count stays in the seconds part: 3600 is written as "PT3600S", not "PT1H".
    static std::shared_ptr<ICDuration> durationWithSeconds(unsigned s) { return durationWithWeeksDaysHoursMinutesSeconds(0, 0, 0, 0, s); }
    static std::shared_ptr<ICDuration> durationWithDurationStruct(const icaldurationtype &d);
    static std::shared_ptr<ICDuration> durationWithProperty(icalproperty *p);

    ic::PropertyPtr newIcalproperty() const override;
    // "-P1W2DT3H4M5S" form; "T" always stands.
    QString iso8601String() const;
    // Signed, so "-PT15M" gives -900. A result of 0 does not tell a missing value from a zero one.
    int valueAsSeconds() const { return m_value ? m_value->totalSeconds() : 0; }

    const ICDurationValuePtr &value() const { return m_value; }
    void setValue(const ICDurationValuePtr &v) { m_value = v; }
    const ICXParameterPtr &xParameter() const { return m_xParameter; }
    void setXParameter(const ICXParameterPtr &x) { m_xParameter = x; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    ICDurationValuePtr m_value;
    ICXParameterPtr m_xParameter;
};

using ICDurationPtr = std::shared_ptr<ICDuration>;
