// The STATUS property: libical's status value (TENTATIVE 10901 ... FAILED 10911; X 10900, NONE 10999).
#pragma once

#include "icalendar/ICValueProperty.h"

// Keeps a status as libical's integer value and writes it only when it names an actual status, so
// any integer can be stored without a check.
class ICStatus : public ICValueProperty {
public:
    ICStatus() = default;
    explicit ICStatus(int statusValue) : m_statusValue(statusValue) {}

    static std::shared_ptr<ICStatus> statusWithProperty(icalproperty *p);
    static std::shared_ptr<ICStatus> statusWithStatusValue(int v) { return std::make_shared<ICStatus>(v); }

    int statusValue() const { return m_statusValue; }
    void setStatusValue(int v) { m_statusValue = v; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    // Zero lies below ICAL_STATUS_X, so a default object gives a null property and writeText
    // succeeds without adding a line.
    int m_statusValue = 0;
};

using ICStatusPtr = std::shared_ptr<ICStatus>;
