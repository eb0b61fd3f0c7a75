/*
 * Converts between libical's CONTACT property and the model, in both directions; text and
 * parameters are handled separately, and a null property gives null instead of an object.
 */
#include "icalendar/ICContact.h"

std::shared_ptr<ICContact> ICContact::contactWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICContact>(ic::str(icalproperty_get_contact(p), QStringLiteral("")));
    o->readParameters(p, QStringLiteral("ICContact"));
    return o;
}

ic::PropertyPtr ICContact::newIcalproperty() const
{
    ic::PropertyPtr p = buildText(ICAL_CONTACT_PROPERTY);
    writeParameters(p.get());
    return p;
}

bool ICContact::writeText(QByteArray &out) const
{
    return writeTextLine(out, "CONTACT");
}
