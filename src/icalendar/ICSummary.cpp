/*
 * Connects SUMMARY to the shared text property code: reading takes the text and then the
 * parameters, and both outputs delegate to the base class, which refuses a null text.
 */
#include "icalendar/ICSummary.h"

std::shared_ptr<ICSummary> ICSummary::summaryWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICSummary>(ic::str(icalproperty_get_summary(p), QStringLiteral("")));
    o->readParameters(p, QStringLiteral("ICSummary"));
    return o;
}

ic::PropertyPtr ICSummary::newIcalproperty() const
{
    ic::PropertyPtr p = buildText(ICAL_SUMMARY_PROPERTY);
    writeParameters(p.get());
    return p;
}

bool ICSummary::writeText(QByteArray &out) const
{
    return writeTextLine(out, "SUMMARY");
}
