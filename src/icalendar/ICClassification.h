// The CLASS property: PUBLIC 10301, PRIVATE 10302, CONFIDENTIAL 10303; X 10300, NONE 10399.
#pragma once

#include "icalendar/ICValueProperty.h"

// Keeps CLASS as libical's number. Only values strictly between 10300 and 10399 are written out:
// 10301 gives a line, 10300 none.
class ICClassification : public ICValueProperty {
public:
    ICClassification() = default;
    explicit ICClassification(int classValue) : m_classValue(classValue) {}

    static std::shared_ptr<ICClassification> classWithProperty(icalproperty *p);
    static std::shared_ptr<ICClassification> classificationWithValue(int v) { return std::make_shared<ICClassification>(v); }

    int classValue() const { return m_classValue; }
    void setClassValue(int v) { m_classValue = v; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    // The default 0 lies below ICAL_CLASS_X, so an untouched object writes no line.
    int m_classValue = 0;
};

using ICClassificationPtr = std::shared_ptr<ICClassification>;
