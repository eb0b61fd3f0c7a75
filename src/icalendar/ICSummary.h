// The SUMMARY property: value text with ALTREP, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICTextProperty.h"

// Gives the base class text the name value and ties it to SUMMARY; it has no state of its own, so
// value() and text() are the same string.
class ICSummary : public ICTextProperty {
public:
    ICSummary() = default;
    explicit ICSummary(const QString &value) : ICTextProperty(value) {}

    static std::shared_ptr<ICSummary> summaryWithProperty(icalproperty *p);

    const QString &value() const { return text(); }
    void setValue(const QString &v) { setText(v); }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;
};

using ICSummaryPtr = std::shared_ptr<ICSummary>;
