// The EXDATE property, one excluded occurrence per object.
#pragma once

#include "icalendar/ICDate.h"
#include "icalendar/ICProperty.h"
#include "icalendar/ICTimeZoneParameter.h"
#include "icalendar/ICXParameter.h"

// Holds the date, the zone name and the X- parameters as separate parts. The date carries its own
// zone as well, which reading sets together with m_timeZone.
class ICExceptionDate : public ICProperty {
public:
    ICExceptionDate() = default;
    explicit ICExceptionDate(const ICDatePtr &date) : m_date(date) {}

    static std::shared_ptr<ICExceptionDate> exceptionDateWithDate(const ICDatePtr &d) { return std::make_shared<ICExceptionDate>(d); }
    // One object per date of the property, in order; a "Z" date is UTC.
    static QList<std::shared_ptr<ICExceptionDate>> exceptionDatesWithProperty(icalproperty *p);

    ic::PropertyPtr newIcalproperty() const override;

    const ICDatePtr &date() const { return m_date; }
    void setDate(const ICDatePtr &d) { m_date = d; }
    const ICTimeZoneParameterPtr &timeZone() const { return m_timeZone; }
    // Replaces only the TZID to be written; the zone inside m_date stays as it was.
    void setTimeZone(const ICTimeZoneParameterPtr &t) { m_timeZone = t; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    // May be null: newIcalproperty() then builds the property from libical's null time, while
    // writeText() returns false.
    ICDatePtr m_date;
    ICTimeZoneParameterPtr m_timeZone;
    ICXParameterList m_xParameters;
};

using ICExceptionDatePtr = std::shared_ptr<ICExceptionDate>;
