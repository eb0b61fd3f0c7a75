// The TZOFFSETFROM property: seconds east of UTC.
#pragma once

#include "icalendar/ICValueProperty.h"

// The offset in force just before an observance's onset. ICTimeZoneSubcomponent pairs it with
// ICTimeZoneOffsetTo, and RFC 5545 counts the onset's local time in this one.
class ICTimeZoneOffsetFrom : public ICValueProperty {
public:
    ICTimeZoneOffsetFrom() = default;
    explicit ICTimeZoneOffsetFrom(int utcOffset) : m_utcOffset(utcOffset) {}

    static std::shared_ptr<ICTimeZoneOffsetFrom> timeZoneOffsetFromWithProperty(icalproperty *p);
    static std::shared_ptr<ICTimeZoneOffsetFrom> timeZoneOffsetFromWithOffset(int v) { return std::make_shared<ICTimeZoneOffsetFrom>(v); }
    QString description() const { return QStringLiteral("{ICTimeZoneOffsetFrom: %1}").arg(m_utcOffset); }

    int utcOffset() const { return m_utcOffset; }
    void setUtcOffset(int v) { m_utcOffset = v; }

    ic::PropertyPtr newIcalproperty() const override;

private:
    // Negative west of Greenwich: -0500 is -(5 * 3600) = -18000.
    int m_utcOffset = 0;
};

using ICTimeZoneOffsetFromPtr = std::shared_ptr<ICTimeZoneOffsetFrom>;
