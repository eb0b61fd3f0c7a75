/*
 * Reads a VCALENDAR into model objects and writes the model back as a libical tree or as text.
 * Each reading route ends in calendarWithComponent, which takes the calendar's properties first,
 * then the time zones, then the other components. Both writers share the same parts: canWrite, a
 * head with the leading properties, the items from forEachItem, and last the zones and X-WR
 * properties. The items must be written before the zones, because a UsedZoneScope collects the
 * TZIDs they use and addZonesAndTail supplies a VTIMEZONE for those that lack one.
 */
#include "icalendar/ICCalendar.h"

#include "icalendar/ICComponentText.h"
#include "icalendar/ICUsedZoneScope.h"

#include <QMap>

// A new calendar can pass the product and version check of canWrite at once. Reading starts from
// the same defaults, so a text without PRODID or VERSION keeps these values.
ICCalendar::ICCalendar()
    : productID(kProductID), version(QStringLiteral("2.0")),
      m_dateCreated(ICDate::dateWithIcaltimetype(icaltime_current_time_with_zone(icaltimezone_get_utc_timezone())))
{
}

ICCalendarPtr ICCalendar::calendarWithString(const QString &text, km::Error *error)
{
    return calendarWithUTF8(text.toUtf8(), error);
}

// Checks in order of cost: the size before parsing, then whether libical yields one component,
// then whether that is a VCALENDAR. error is optional and is set only by fail, so on success it
// keeps whatever the caller had in it.
ICCalendarPtr ICCalendar::calendarWithUTF8(const QByteArray &text, km::Error *error)
{
    ic::ensureInitialised();
    auto fail = [&](int code, const QString &message) -> ICCalendarPtr {
        ic::log(message);
        if (error)
            *error = km::Error::make(ic::kErrorDomain, code, message);
        return nullptr;
    };
    // A text of exactly kMaxTextBytes is still accepted.
    if (text.size() > kMaxTextBytes)
        return fail(ic::TextTooLarge, QStringLiteral("ICCalendar.calendarWithString: the text of %1 bytes exceeds the limit of %2 bytes.")
                                          .arg(text.size()).arg(kMaxTextBytes));
    ic::ComponentPtr c = ic::componentWithText(text);
    if (!c)
        return fail(ic::NotAComponent, QStringLiteral("ICCalendar.calendarWithString: string provided is not a valid libical component."));
    if (icalcomponent_isa(c.get()) != ICAL_VCALENDAR_COMPONENT)
        return fail(ic::NotACalendar, QStringLiteral("ICCalendar.calendarWithString: the string is a valid libical component, but not a calendar as expected (found '%1').")
                                          .arg(ic::componentKindName(c.get())));
    // c owns the libical tree and releases it on return, so the model must hold nothing that
    // points into it.
    return calendarWithComponent(c.get());
}

namespace {
// A VTIMEZONE that lost part of its rules (libical refused a property of it) would give wrong
// offsets; where the system knows a zone of that TZID, that zone is used and written instead.
bool replacedBySystemZone(const ICTimeZone &tz, icalcomponent *c)
{
    if (ic::countParseErrors(c) == 0 || !ic::zoneNamed(tz.timeZoneID()).isValid())
        return false;
    const QString text = QStringLiteral("VTIMEZONE %1 lost a property; the system zone of that name is used instead.").arg(tz.timeZoneID());
    ic::log(text);
    ic::reportReadIssue(km::Error::make(ic::kErrorDomain, ic::ZoneReplaced, text));
    return true;
}
} // namespace

namespace {

// The calendar's name; servers often write it "X-WR-CALNAME;VALUE=TEXT:Name", a value kind the
// x-property class does not keep, so the text is read here.
ICXPropertyPtr calendarNameProperty(icalproperty *p)
{
    if (ICXPropertyPtr kept = ICXProperty::xPropertyWithProperty(p))
        return kept;
    icalvalue *v = icalproperty_get_value(p);
    if (!v || icalvalue_isa(v) != ICAL_TEXT_VALUE || !icalvalue_get_text(v))
        return nullptr;
    return ICXProperty::xPropertyWithNameXValue(QStringLiteral("X-WR-CALNAME"), QString::fromUtf8(icalvalue_get_text(v)));
}

} // namespace

ICCalendarPtr ICCalendar::calendarWithComponent(icalcomponent *c)
{
    // Opened before anything is read, so that problems reported by the property and component
    // readers below are gathered for m_readIssues.
    ic::ReadIssueScope issues;
    auto cal = std::make_shared<ICCalendar>();
    // productID already holds this program's default, so its content cannot show whether the text
    // had a PRODID. This flag does.
    bool hasProductID = false;
    for (icalproperty *p : ic::properties(c)) {
        switch (icalproperty_isa(p)) {
        case ICAL_CALSCALE_PROPERTY: cal->calendarScale = ic::str(icalproperty_get_calscale(p), QStringLiteral("")); break;
        case ICAL_METHOD_PROPERTY: cal->method = icalproperty_get_method(p); break;
        case ICAL_PRODID_PROPERTY:
            cal->productID = ic::str(icalproperty_get_prodid(p), QStringLiteral(""));
            hasProductID = true;
            break;
        case ICAL_VERSION_PROPERTY: cal->version = ic::str(icalproperty_get_version(p), QStringLiteral("")); break;
        // The four X-WR properties with a field of their own are picked out by name, and a
        // repeated one replaces the one before it. Others go to xProperties if the x-property
        // class can hold them.
        case ICAL_X_PROPERTY: {
            const QString n = ic::propertyName(p);
            if (n == QLatin1String("X-WR-CALNAME"))
                cal->name = calendarNameProperty(p);
            else if (n == QLatin1String("X-WR-CALDESC"))
                cal->calendarDescription = ICXProperty::xPropertyWithProperty(p);
            else if (n == QLatin1String("X-WR-RELCALID"))
                cal->calUUID = ICXProperty::xPropertyWithProperty(p);
            else if (n == QLatin1String("X-WR-TIMEZONE"))
                cal->timeZoneProperty = ICXProperty::xPropertyWithProperty(p);
            else {
                ic::log(QStringLiteral("Unknown calendar x-property: %1=%2").arg(n, ic::str(icalproperty_get_value_as_string(p), QStringLiteral(""))));
                if (auto x = ICXProperty::xPropertyWithProperty(p))
                    cal->xProperties.append(x);
            }
            break;
        }
        // libical leaves such a property in the tree where it could not parse something. It is
        // reported as an issue and not kept, so it is not written back.
        case ICAL_XLICERROR_PROPERTY: ic::reportParseError(p); break;
        default:
            ic::log(QStringLiteral("[ICCalendar].+[ICCalendar calendarWithComponent:]: WARNING: the following calendar property is unknown and kept as it is."));
            ic::log(QStringLiteral("    %1").arg(ic::propertyKindName(p)));
            if (auto u = ICUnknownProperty::unknownPropertyWithProperty(p))
                cal->unknownProperties.append(u);
            break;
        }
    }
    // Only the file's own product identifier names it, never the default of a new calendar.
    if (!cal->name && hasProductID && !cal->productID.isEmpty())
        cal->name = ICXProperty::xPropertyWithNameXValue(QStringLiteral("X-WR-CALNAME"), cal->productID);
    // Zones first, wherever they stand in the text, so every event can resolve its TZIDs.
    for (icalcomponent *s : ic::components(c, ICAL_VTIMEZONE_COMPONENT))
        if (auto tz = ICTimeZone::timezoneWithComponent(s); tz && !replacedBySystemZone(*tz, s))
            cal->timeZoneComponents.append(tz);
    // Second pass over all components. The VTIMEZONEs turn up again here and are passed over,
    // having been read above.
    for (icalcomponent *s : ic::components(c)) {
        switch (icalcomponent_isa(s)) {
        case ICAL_VEVENT_COMPONENT: cal->events.append(ICEvent::eventWithComponent(s, cal->timeZoneComponents)); break;
        case ICAL_VTODO_COMPONENT: cal->toDos.append(ICToDo::toDoWithComponent(s, cal->timeZoneComponents)); break;
        case ICAL_VJOURNAL_COMPONENT: cal->journals.append(ICJournal::journalWithComponent(s)); break;
        case ICAL_VFREEBUSY_COMPONENT:
            ICFreeBusy::freeBusyWithComponent(s);
            ic::reportDroppedPart(QStringLiteral("[ICCalendar].+[ICCalendar calendarWithComponent:]: a VFREEBUSY component is not read."));
            break;
        case ICAL_VTIMEZONE_COMPONENT: break;
        case ICAL_X_COMPONENT:
            ic::reportDroppedPart(QStringLiteral("[ICCalendar].+[ICCalendar calendarWithComponent:]: An 'x-component' was found in a calendar object, but this is not yet implemented."));
            break;
        default:
            ic::reportDroppedPart(QStringLiteral("[ICCalendar].+[ICCalendar calendarWithComponent:]: Encountered unknown component (%1)!!").arg(ic::componentKindName(s)));
            break;
        }
    }
    // Taken at the very end, after the last component reader has run.
    cal->m_readIssues = issues.issues();
    return cal;
}

// Called by both writers before they build anything. One entry in any of these lists is enough, so
// a calendar holding nothing but time zones can be written.
bool ICCalendar::canWrite() const
{
    if (events.isEmpty() && toDos.isEmpty() && journals.isEmpty() && freeBusyComponents.isEmpty() && timeZoneComponents.isEmpty()
        && (!xComponents || xComponents->isEmpty())) {
        ic::log(QStringLiteral("[ICCalendar].-[ICCalendar newIcalcomponent]: a calendar must have at least one component!"));
        return false;
    }
    if (productID.isEmpty() || version.isEmpty()) {
        ic::log(QStringLiteral("[ICCalendar].-[ICCalendar newIcalcomponent]: product id and version must be set!"));
        return false;
    }
    return true;
}

// Optional properties are left out while unset: calendarScale while it is a null string, method
// while it is 0. The X-WR fields are not written here but in addZonesAndTail.
ic::ComponentPtr ICCalendar::newCalendarHead() const
{
    ic::ComponentPtr c(icalcomponent_new_vcalendar());
    icalcomponent *v = c.get();
    ic::addProperty(v, ic::PropertyPtr(icalproperty_new_prodid(productID.toUtf8().constData())));
    ic::addProperty(v, ic::PropertyPtr(icalproperty_new_version(version.toUtf8().constData())));
    if (!calendarScale.isNull())
        ic::addProperty(v, ic::PropertyPtr(icalproperty_new_calscale(calendarScale.toUtf8().constData())));
    if (method != 0)
        ic::addProperty(v, ic::PropertyPtr(icalproperty_new_method(static_cast<icalproperty_method>(method))));
    for (const auto &x : xProperties)
        if (x)
            ic::addProperty(v, x->newIcalproperty());
    for (const auto &u : unknownProperties)
        if (u)
            ic::addProperty(v, u->newIcalproperty());
    return c;
}

// Starts from a copy of the calendar's own zones, which are all written whether used or not, and
// appends the missing ones in TZID order. Example: the calendar has Europe/Oslo and the items use
// Asia/Tokyo and Europe/Oslo. Oslo is found and skipped, Tokyo is built from the platform, and the
// output is Oslo, then Tokyo. The member list itself does not change.
void ICCalendar::addZonesAndTail(icalcomponent *v, QMap<QString, ICTimeValue> used) const
{
    // RFC 5545 3.2.19: each TZID names a VTIMEZONE of the calendar.
    ICTimeZoneList zones = timeZoneComponents;
    for (auto it = used.begin(); it != used.end(); ++it) {
        const bool present = std::any_of(zones.begin(), zones.end(), [&](const ICTimeZonePtr &z) { return z && z->timeZoneID() == it.key(); });
        if (present)
            continue;
        const QTimeZone platform = ic::zoneNamed(it.key());
        // Without a platform zone the TZID stays in the items with no VTIMEZONE to explain it; the
        // rest of the calendar is still written.
        if (!platform.isValid()) {
            ic::log(QStringLiteral("[ICCalendar].-[ICCalendar newIcalcomponent]: no VTIMEZONE can be made for TZID '%1'.").arg(it.key()));
            continue;
        }
        // The zone is set before date() is asked, since the instant depends on it. With no time
        // recorded for the TZID, the present moment is used instead.
        ICDate first(it.value());
        first.setTimeZone(platform);
        zones.append(ICTimeZone::timezoneWithTimezone(platform, it.value().isNull() ? km::Date::now() : first.date()));
    }
    for (const auto &z : zones)
        if (z)
            ic::addComponent(v, z->newIcalcomponent());
    for (const auto &x : {name, calendarDescription, calUUID, timeZoneProperty})
        if (x)
            ic::addProperty(v, x->newIcalproperty());
}

// The one place that fixes the order of items, so both writers agree on it. Null entries are
// passed over.
void ICCalendar::forEachItem(const std::function<void(const ICComponentCommon &)> &f) const
{
    for (const auto &e : events)
        if (e)
            f(*e);
    for (const auto &t : toDos)
        if (t)
            f(*t);
    for (const auto &j : journals)
        if (j)
            f(*j);
}

ic::ComponentPtr ICCalendar::newIcalcomponent() const
{
    if (!canWrite())
        return nullptr;
    // Must be open before the items are built, and used() must be read after them, or their TZIDs
    // would be missed. Adding the zones last does no harm to the text, as libical writes
    // VTIMEZONEs ahead of the other components.
    ic::UsedZoneScope zones;
    ic::ComponentPtr c = newCalendarHead();
    icalcomponent *v = c.get();
    forEachItem([v](const ICComponentCommon &item) { ic::addComponent(v, item.newIcalcomponent()); });
    addZonesAndTail(v, zones.used());
    return c;
}

QByteArray ICCalendar::iCalStringAsChar() const
{
    // The text of newIcalcomponent(), with the items written straight from the model instead of
    // through a second libical tree of the whole calendar. libical writes
    // a calendar as its BEGIN line, its properties, its VTIMEZONEs, its other components in
    // order and its END line, so the items go in just before the END line.
    if (!canWrite())
        return {};
    ic::UsedZoneScope zones;
    ic::ComponentPtr head = newCalendarHead();
    QByteArray items;
    // A guess at the text's size (an item is rarely over a kilobyte), so the buffer seldom grows.
    items.reserve((events.size() + toDos.size() + journals.size()) * 1024);
    forEachItem([&items](const ICComponentCommon &item) { item.appendText(items); });
    // By now items holds the text of all events, to-dos and journals, so the set of used TZIDs is
    // complete.
    addZonesAndTail(head.get(), zones.used());
    QByteArray out = ic::componentText(head.get());
    static const QByteArray end = QByteArrayLiteral("END:VCALENDAR\r\n");
    // The insertion below counts back from this exact ending. If the text ends in some other way,
    // the whole calendar is built as one tree and written from that.
    if (!out.endsWith(end))
        return ic::componentText(newIcalcomponent().get());
    // The ending is 15 bytes long, so in a head of 200 bytes the items go in at offset 185.
    out.insert(out.size() - end.size(), items);
    return out;
}
