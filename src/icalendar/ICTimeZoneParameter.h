// The TZID parameter as an object.
#pragma once

#include "icalendar/ICObject.h"

// Holds the TZID as text only and looks up no zone, so an identifier the platform does not know is
// kept as well.
class ICTimeZoneParameter : public ICObject {
public:
    ICTimeZoneParameter() = default;
    explicit ICTimeZoneParameter(const QString &name) : m_timeZoneName(name) {}

    static std::shared_ptr<ICTimeZoneParameter> timeZoneParameterFromParameter(icalparameter *p)
    {
        return std::make_shared<ICTimeZoneParameter>(ic::str(icalparameter_get_tzid(p), QStringLiteral("")));
    }
    ic::ParameterPtr newIcalparameter() const
    {
        // The temporary UTF-8 buffer lives until the end of this statement; libical makes its own
        // copy of the string before then.
        return ic::ParameterPtr(icalparameter_new_tzid(m_timeZoneName.toUtf8().constData()));
    }

    const QString &timeZoneName() const { return m_timeZoneName; }
    void setTimeZoneName(const QString &n) { m_timeZoneName = n; }

private:
    QString m_timeZoneName;
};

using ICTimeZoneParameterPtr = std::shared_ptr<ICTimeZoneParameter>;
