// Cloud records of calendars, contexts, beacons and tags, both ways.
#include "sync/cloud/KMOnlineObjectTransformer.h"

#include "model/KMCalCalendar.h"
#include "platform/objectstore/Model.h"
#include "sync/cloud/KMOnlineObjectTransformerFields.h"

using km::ostore::ManagedObject;
using namespace km::cloudfields;

// Calendars, contexts, beacons and tags name no owner, so their update blocks look nothing up,
// need no operation and always return true. No record is refused here, unlike those of alarms or
// attendees.
KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::calendarAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        // The built-in calendars keep their own title, zone and notes.
        if (!dynamic_cast<KMInternalCalendar *>(object)) {
            setText(object, record, "title", "title");
            // A missing or unreadable zone gives an empty optional, and the calendar's zone is
            // then cleared, not kept.
            const std::optional<km::TimeZone> zone = jsonToTimeZoneWithDefault(record.value(u"tz"), std::nullopt);
            object->setValue(u"timeZone", zone ? QVariant::fromValue(*zone) : QVariant());
            setText(object, record, "notes", "notes");
        }
        // A calendar always ends up with a colour: black stands in when the record has none that
        // can be read. Tags go through setColorOrNone instead.
        object->setValue(u"color",
                         QVariant::fromValue(jsonToColorWithDefault(record.value(u"color"), km::Color::blackColor())));
        setIcon(object, record);
        setCreatedDateWhenMissing(object, record);
        return true;
    };
}

// The same keys are written by transformOutgoingContext. A key added on one side has to be added
// on the other, or the value will not survive the round trip.
KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::contextAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        setText(object, record, "title", "title");
        setNumber(object, record, "seq", "sequence");
        setNumber(object, record, "hidden", "hidden");
        setIcon(object, record);
        return true;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::beaconAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        setText(object, record, "title", "title");
        // The record's key is "proximityUid" but the attribute is "proximityUUID"; the outgoing
        // block uses the same pair.
        setText(object, record, "proximityUid", "proximityUUID");
        setNumber(object, record, "beaconMajor", "beaconMajor");
        setNumber(object, record, "beaconMinor", "beaconMinor");
        return true;
    };
}

KMOnlineObjectTransformer::AttributeUpdateBlock KMOnlineObjectTransformer::tagAttributeUpdateBlock() const
{
    return [](ManagedObject *object, ManagedObject *, const QJsonObject &record, KMCalCalendarStore *) {
        setText(object, record, "title", "title");
        setColorOrNone(object, record, "color", "color");
        setIcon(object, record);
        return true;
    };
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingCalendar() const
{
    // No check for built-in calendars is made in this direction: their title, zone and notes are
    // sent too, though the update block does not take them back.
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingCalendar", item, account);
        // An empty frame means that no record can be built, so it is returned before anything is
        // added. Adding a key first would make it look like a record to send.
        if (out.isEmpty())
            return out;
        putDate(out, "createdDate", dateOf(item->value(u"createdDate")));
        putText(out, "title", item, "title");
        const QVariant zone = item->value(u"timeZone");
        // Both checks are needed: the value must be set and must hold a zone. Otherwise "tz" is
        // left out, which the update block takes as no zone.
        if (isSet(zone) && zone.canConvert<km::TimeZone>())
            out.insert(u"tz", timeZoneToJson(zone.value<km::TimeZone>()));
        putText(out, "notes", item, "notes");
        putColor(out, "color", item, "color");
        putText(out, "icon", item, "icon");
        return out;
    };
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingContext() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingContext", item, account);
        if (out.isEmpty())
            return out;
        putText(out, "title", item, "title");
        putNumber(out, "seq", item, "sequence");
        // Sent as the number 1 or 0 whatever type the model stores; a stored 5, for instance, goes
        // out as 1. An unset value leaves the key out, so it stays distinct from 0.
        if (const QVariant hidden = item->value(u"hidden"); isSet(hidden))
            out.insert(u"hidden", hidden.toBool() ? 1 : 0);
        putText(out, "icon", item, "icon");
        return out;
    };
}

KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingBeacon() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingBeacon", item, account);
        if (out.isEmpty())
            return out;
        putText(out, "title", item, "title");
        // The value is turned into text for the record, and the key is left out when it is unset.
        if (const QVariant proximity = item->value(u"proximityUUID"); isSet(proximity))
            out.insert(u"proximityUid", proximity.toString());
        putNumber(out, "beaconMajor", item, "beaconMajor");
        putNumber(out, "beaconMinor", item, "beaconMinor");
        return out;
    };
}

// Title, colour and icon are all that a tag record adds to the common frame, and
// tagAttributeUpdateBlock reads the same three.
KMOnlineObjectTransformer::OutgoingBlock KMOnlineObjectTransformer::transformOutgoingTag() const
{
    return [](ManagedObject *item, ManagedObject *account, KMCalCalendarStore *) {
        QJsonObject out = outgoingFrame("transformOutgoingTag", item, account);
        if (out.isEmpty())
            return out;
        putText(out, "title", item, "title");
        putColor(out, "color", item, "color");
        putText(out, "icon", item, "icon");
        return out;
    };
}
