// The REPEAT property of an alarm: the number of further repetitions.
#pragma once

#include "icalendar/ICValueProperty.h"

// Wraps one integer as a REPEAT property that can be read from libical, set by hand, and given out
// as a libical property or a text line.
class ICRepeatCount : public ICValueProperty {
public:
    ICRepeatCount() = default;
    explicit ICRepeatCount(int repeatCount) : m_repeatCount(repeatCount) {}

    static std::shared_ptr<ICRepeatCount> repeatCountWithProperty(icalproperty *p);
    static std::shared_ptr<ICRepeatCount> repeatCountWithCount(int v) { return std::make_shared<ICRepeatCount>(v); }

    int repeatCount() const { return m_repeatCount; }
    void setRepeatCount(int v) { m_repeatCount = v; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    // Zero is not treated as unset: a default object passes 0 to both outputs.
    int m_repeatCount = 0;
};

using ICRepeatCountPtr = std::shared_ptr<ICRepeatCount>;
