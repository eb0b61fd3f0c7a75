// The SEQUENCE property.
#pragma once

#include "icalendar/ICValueProperty.h"

// Wraps one integer as a SEQUENCE property that can be read from libical, set by hand, and given
// out as a libical property or a text line.
class ICSequenceNumber : public ICValueProperty {
public:
    ICSequenceNumber() = default;
    explicit ICSequenceNumber(int number) : m_number(number) {}

    static std::shared_ptr<ICSequenceNumber> sequenceNumberWithProperty(icalproperty *p);
    static std::shared_ptr<ICSequenceNumber> sequenceWithInteger(int v) { return std::make_shared<ICSequenceNumber>(v); }
    int intValue() const { return m_number; }

    int number() const { return m_number; }
    void setNumber(int v) { m_number = v; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    // Zero is an ordinary number here and is written like any other.
    int m_number = 0;
};

using ICSequenceNumberPtr = std::shared_ptr<ICSequenceNumber>;
