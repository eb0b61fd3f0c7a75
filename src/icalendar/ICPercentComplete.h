// The PERCENT-COMPLETE property.
#pragma once

#include "icalendar/ICValueProperty.h"

// Holds the percentage as a plain int, 0 by default, together with the X parameter handling of its
// base class. The constructor and setter store the number as given, so keeping it between 0 and
// 100 is the caller's part.
class ICPercentComplete : public ICValueProperty {
public:
    ICPercentComplete() = default;
    explicit ICPercentComplete(int value) : m_value(value) {}

    static std::shared_ptr<ICPercentComplete> percentCompleteWithProperty(icalproperty *p);
    static std::shared_ptr<ICPercentComplete> percentCompleteWithValue(int v) { return std::make_shared<ICPercentComplete>(v); }

    int value() const { return m_value; }
    void setValue(int v) { m_value = v; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    int m_value = 0;
};

using ICPercentCompletePtr = std::shared_ptr<ICPercentComplete>;
