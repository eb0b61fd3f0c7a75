/*
 * Reads a PERCENT-COMPLETE property into an integer plus its first X parameter, and builds the
 * property or its content line from them again.
 */
#include "icalendar/ICPercentComplete.h"

std::shared_ptr<ICPercentComplete> ICPercentComplete::percentCompleteWithProperty(icalproperty *p)
{
    // A null property gives a null object, not one holding 0.
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICPercentComplete>(static_cast<int>(icalproperty_get_percentcomplete(p)));
    o->readFirstXParameter(p);
    return o;
}

ic::PropertyPtr ICPercentComplete::newIcalproperty() const
{
    return withXParameter(ic::PropertyPtr(icalproperty_new_percentcomplete(m_value)));
}

bool ICPercentComplete::writeText(QByteArray &out) const
{
    return writeValueLine(out, "PERCENT-COMPLETE", QByteArray::number(m_value));
}
