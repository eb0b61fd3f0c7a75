// The RDATE property: one extra occurrence as a date, a date-time or a period.
#pragma once

#include "icalendar/ICPeriodOfTime.h"
#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

class ICRecurrenceDate : public ICProperty {
public:
    // One recurrence date per value of the property (read through libical's value, so quoted
    // parameters cannot break it).
    static QList<std::shared_ptr<ICRecurrenceDate>> recurrenceDatesWithProperty(icalproperty *p);

    ic::PropertyPtr newIcalproperty() const override;
    QString description() const;

    const ICDatePtr &date() const { return m_date; }
    void setDate(const ICDatePtr &d)
    {
        m_date = d;
        m_period.reset();
    }
    const ICPeriodOfTimePtr &timePeriod() const { return m_period; }
    void setPeriod(const ICPeriodOfTimePtr &p)
    {
        m_period = p;
        m_date.reset();
    }
    void setTimePeriod(const ICPeriodOfTimePtr &p) { m_period = p; }
    const ICXParameterPtr &xParameter() const { return m_xParameter; }
    void setXParameter(const ICXParameterPtr &x) { m_xParameter = x; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    ICDatePtr m_date;
    ICPeriodOfTimePtr m_period;
    ICXParameterPtr m_xParameter;
};

using ICRecurrenceDatePtr = std::shared_ptr<ICRecurrenceDate>;
