// The PRIORITY property: 0 to 9 (high 1, medium 5, low 9).
#pragma once

#include "icalendar/ICValueProperty.h"

// Holds the priority as an int, with factories for three named levels that all go through
// priorityWithValue(). Numbers are stored as given, without clamping. The default 0 means an
// undefined priority in iCalendar, so it must not be sorted as more urgent than 1, the highest.
class ICPriority : public ICValueProperty {
public:
    ICPriority() = default;
    explicit ICPriority(int priorityValue) : m_priorityValue(priorityValue) {}

    static std::shared_ptr<ICPriority> priorityWithProperty(icalproperty *p);
    static std::shared_ptr<ICPriority> priorityWithValue(int v) { return std::make_shared<ICPriority>(v); }
    static std::shared_ptr<ICPriority> priorityHigh() { return priorityWithValue(1); }
    static std::shared_ptr<ICPriority> priorityMedium() { return priorityWithValue(5); }
    static std::shared_ptr<ICPriority> priorityLow() { return priorityWithValue(9); }

    int priorityValue() const { return m_priorityValue; }
    void setPriorityValue(int v) { m_priorityValue = v; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    int m_priorityValue = 0;
};

using ICPriorityPtr = std::shared_ptr<ICPriority>;
