/*
 * Reads one observance of a VTIMEZONE from a libical component and builds such a component again
 * from the fields. Reading starts from a standard or daylight object and fills it in one pass, so
 * the order of the different properties does not matter. Writing uses a fixed order and leaves out
 * optional fields that are unset.
 */
#include "icalendar/ICTimeZoneSubcomponent.h"

std::shared_ptr<ICTimeZoneSubcomponent> ICTimeZoneSubcomponent::standard()
{
    return std::make_shared<ICTimeZoneSubcomponent>();
}

std::shared_ptr<ICTimeZoneSubcomponent> ICTimeZoneSubcomponent::daylight()
{
    auto o = std::make_shared<ICTimeZoneSubcomponent>();
    // Objects start as STANDARD, so only the daylight factory has to change the flag.
    o->m_isStandardTime = false;
    return o;
}

std::shared_ptr<ICTimeZoneSubcomponent> ICTimeZoneSubcomponent::utc1970Standard()
{
    auto o = standard();
    o->m_name = ICTimeZoneName::timeZoneNameWithTZName(QStringLiteral("UTC"));
    // Observance onsets are local time (RFC 5545 3.6.5): no "Z".
    ICTimeValue t;
    t.year = 1970;
    t.month = 1;
    t.day = 1;
    o->m_dateStart = std::make_shared<ICDate>(t);
    o->m_from = ICTimeZoneOffsetFrom::timeZoneOffsetFromWithOffset(0);
    o->m_to = ICTimeZoneOffsetTo::timeZoneOffsetToWithOffset(0);
    return o;
}

std::shared_ptr<ICTimeZoneSubcomponent> ICTimeZoneSubcomponent::timeZoneSubcomponentWithComponent(icalcomponent *c)
{
    if (!c)
        return nullptr;
    // libical's names for the STANDARD and DAYLIGHT kinds carry an X. Whatever is not XSTANDARD
    // becomes a daylight observance, so the caller must pass only these two kinds.
    auto o = icalcomponent_isa(c) == ICAL_XSTANDARD_COMPONENT ? standard() : daylight();
    // RDATE may occur many times, so its dates gather here, while each other field keeps the last
    // property read: two RDATE properties that each yield a date give a list of two.
    QList<ICRecurrenceDatePtr> rdates;
    for (icalproperty *p : ic::properties(c)) {
        switch (icalproperty_isa(p)) {
        case ICAL_COMMENT_PROPERTY:
            o->m_comment = ICComment::commentWithProperty(p);
            break;
        case ICAL_DTSTART_PROPERTY:
            o->m_dateStart = ICDate::dateWithDateStartProperty(p);
            break;
        case ICAL_RDATE_PROPERTY: {
            const auto list = ICRecurrenceDate::recurrenceDatesWithProperty(p);
            // first() must not be called on an empty QList.
            if (!list.isEmpty())
                rdates.append(list.first());
            break;
        }
        case ICAL_RRULE_PROPERTY:
            o->m_rule = ICRecurrenceRule::ruleWithProperty(p);
            break;
        case ICAL_TZNAME_PROPERTY:
            o->m_name = ICTimeZoneName::timeZoneNameWithProperty(p);
            break;
        case ICAL_TZOFFSETFROM_PROPERTY:
            o->m_from = ICTimeZoneOffsetFrom::timeZoneOffsetFromWithProperty(p);
            break;
        case ICAL_TZOFFSETTO_PROPERTY:
            o->m_to = ICTimeZoneOffsetTo::timeZoneOffsetToWithProperty(p);
            break;
        // libical records what it could not parse as X-LIC-ERROR properties inside the component;
        // they are reported here and not stored.
        case ICAL_XLICERROR_PROPERTY:
            ic::reportParseError(p);
            break;
        default:
            break;
        }
    }
    // Without dates the field stays nullopt, which is how recurrenceDates shows that no RDATE was
    // read.
    if (!rdates.isEmpty())
        o->m_rdates = rdates;
    return o;
}

ic::ComponentPtr ICTimeZoneSubcomponent::newIcalcomponent() const
{
    ic::ComponentPtr c(icalcomponent_new(m_isStandardTime ? ICAL_XSTANDARD_COMPONENT : ICAL_XDAYLIGHT_COMPONENT));
    // RFC 5545 requires DTSTART and both offsets, yet a missing one is only logged: the component
    // still comes back, without that property.
    if (m_dateStart)
        ic::addProperty(c.get(), m_dateStart->startTimeProperty());
    else
        ic::log(QStringLiteral("WARNING: ICTimeZoneSubcomponent being created without required dateStart property!!"));
    if (m_from)
        ic::addProperty(c.get(), m_from->newIcalproperty());
    else
        ic::log(QStringLiteral("WARNING: ICTimeZoneSubcomponent being created without required timeZoneOffsetFrom property!!"));
    if (m_to)
        ic::addProperty(c.get(), m_to->newIcalproperty());
    else
        ic::log(QStringLiteral("WARNING: ICTimeZoneSubcomponent being created without required timeZoneOffsetTo property!!"));
    if (m_rdates)
        for (const auto &r : *m_rdates)
            if (r)
                ic::addProperty(c.get(), r->newIcalproperty());
    if (m_rule)
        ic::addProperty(c.get(), m_rule->newIcalproperty());
    if (m_name)
        ic::addProperty(c.get(), m_name->newIcalproperty());
    if (m_comment)
        ic::addProperty(c.get(), m_comment->newIcalproperty());
    return c;
}

QString ICTimeZoneSubcomponent::description() const
{
    // Both values go in with one arg call, so a percent sign in the date's text is not taken for a
    // placeholder.
    return QStringLiteral("{ICTimeZoneSubcomponent: %1, DTSTART=%2}")
        .arg(m_isStandardTime ? QStringLiteral("STANDARD") : QStringLiteral("DAYLIGHT"),
             m_dateStart ? m_dateStart->description() : QStringLiteral("(null)"));
}
