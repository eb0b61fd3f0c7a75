/*
 * Turns VALARM components into alarm objects and back. The audio, display and email kinds are read
 * through readAlarm, which offers each property to the base's handleProperty, then handles errors
 * and X properties, and only then asks the kind; ICAlarmProcedure runs its own loop with different
 * rules. For writing, newIcalcomponent calls the virtual write, and each kind's write first has
 * writeWithAction emit the base's properties and the ACTION, then adds its own. The alarm's
 * identifier lives among the X properties, where the constructor puts a fresh one that reading may
 * overwrite.
 */
#include "icalendar/ICAlarm.h"

#include "icalendar/ICAttachmentReader.h"
#include "icalendar/ICAttendee.h"
#include "icalendar/ICBinaryAttachment.h"
#include "icalendar/ICDescription.h"
#include "icalendar/ICItemTreeWriter.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICURLAttachment.h"

namespace {
// Entry of m_xProperties that carries the alarm's identifier; the constructor, alarmUID() and
// handleProperty() must agree on this name.
const QString kAlarmUID = QStringLiteral("X-WR-ALARMUID");
const QString kStructuredLocation = QStringLiteral("X-APPLE-STRUCTURED-LOCATION");

// Only a property whose text starts with exactly the prefix below is parsed as a URL here; other
// forms, also those with a further parameter before the colon, go through libical's attach value.
// where and cls serve only the message about a dropped attachment.
ICAttachmentPtr readAttachKind(icalproperty *p, const char *where, const QString &cls)
{
    static const QByteArray prefix("ATTACH;VALUE=URI:");
    const QByteArray text = ic::propertyText(p);
    if (text.startsWith(prefix)) {
        const QUrl u = QUrl(QString::fromUtf8(text.mid(prefix.size())).trimmed());
        if (!u.isValid() || u.isEmpty()) {
            ic::reportDroppedPart(QStringLiteral("[%1].%2: The following attachment contains a malformed URI, skipping. '%3'")
                        .arg(cls, QLatin1String(where), QString::fromUtf8(text)));
            return nullptr;
        }
        return std::make_shared<ICURLAttachment>(u);
    }
    return attachmentWithIcalAttach(icalproperty_get_attach(p));
}

ICAttachmentPtr readAttach(icalproperty *p, const char *where, const QString &cls)
{
    ICAttachmentPtr a = readAttachKind(p, where, cls);
    // Parameters are copied only onto an attachment that was made; a malformed URI has given null
    // by now.
    if (a)
        keepAttachmentParameters(p, *a);
    return a;
}

// Reads an alarm of kind Alarm: the base's properties first, X properties kept, every other
// property given to own(alarm, p), which says whether it took it; the rest is kept unread.
template <class Alarm, class Own> std::shared_ptr<Alarm> readAlarm(icalcomponent *c, Own &&own)
{
    auto a = std::make_shared<Alarm>();
    for (icalproperty *p : ic::properties(c)) {
        // The base comes first, so a property it consumes never reaches the kind or the unknown
        // list.
        if (a->handleProperty(p, c))
            continue;
        // A parse error is reported and not stored, so it is not written back.
        if (icalproperty_isa(p) == ICAL_XLICERROR_PROPERTY) {
            ic::reportParseError(p);
        } else if (icalproperty_isa(p) == ICAL_X_PROPERTY) {
            if (auto x = ICXProperty::xPropertyWithProperty(p))
                a->xProperties().append(x);
        } else if (!own(*a, p)) {
            // True from own means handled, even when nothing was stored: a dropped attachment does
            // not come back as an unknown property.
            if (auto u = ICUnknownProperty::unknownPropertyWithProperty(p))
                a->unknownProperties().append(u);
        }
    }
    return a;
}
} // namespace

ICAlarm::ICAlarm()
{
    // Each new alarm gets its own identifier, also one about to be read; handleProperty then
    // replaces the value if the component carries one.
    m_xProperties.append(ICXProperty::xPropertyWithNameXValue(kAlarmUID, ICUID::newUUIDString()));
}

QString ICAlarm::alarmUID() const
{
    for (const auto &x : m_xProperties)
        if (x && x->name() == kAlarmUID)
            return x->value();
    return {};
}

// Replaces both values together, since a repeat count has meaning only with the interval between
// the repeats.
void ICAlarm::assignDurationAndRepeat(icalproperty *duration, icalproperty *repeat)
{
    m_duration = ICDuration::durationWithProperty(duration);
    m_repeat = ICRepeatCount::repeatCountWithProperty(repeat);
}

bool ICAlarm::handleProperty(icalproperty *p, icalcomponent *component)
{
    switch (icalproperty_isa(p)) {
    // The REPEAT is looked up from here, so the order of the two in the component does not matter.
    // A DURATION without a REPEAT is consumed but not stored.
    case ICAL_DURATION_PROPERTY:
        // A lookup by kind leaves the caller's snapshot of the properties undisturbed.
        if (icalproperty *repeat = ic::properties(component, ICAL_REPEAT_PROPERTY).empty()
                                       ? nullptr
                                       : ic::properties(component, ICAL_REPEAT_PROPERTY).front())
            assignDurationAndRepeat(p, repeat);
        return true;
    // ACTION is written from the alarm's class and REPEAT is read along with DURATION, so neither
    // is stored here. UID is consumed without being kept.
    case ICAL_ACTION_PROPERTY:
    case ICAL_REPEAT_PROPERTY:
    case ICAL_UID_PROPERTY:
        return true;
    case ICAL_TRIGGER_PROPERTY:
        assignTriggerProperty(p);
        return true;
    case ICAL_X_PROPERTY: {
        const QString name = ic::propertyName(p);
        // The constructor has already added an entry of this name, so its value is overwritten
        // instead of a second entry being appended. An empty value leaves the generated identifier
        // in place.
        if (name == kAlarmUID) {
            // The alarm keeps the identifier it was read with, so other clients see the same alarm.
            const QString value = ic::str(icalproperty_get_value_as_string(p), QStringLiteral(""));
            if (!value.isEmpty())
                for (const auto &x : m_xProperties)
                    if (x && x->name() == kAlarmUID)
                        x->setValue(value);
            return true;
        }
        // Consumed without being stored, so these are not written back by the kinds read through
        // readAlarm.
        if (name.startsWith(QLatin1String("X-KM-")))
            return true;
        // The value may arrive in pieces. Text starting with "geo:" makes a new entry, and a later
        // piece is joined to the stored one with a comma: "geo:1.5" followed by "2.5" becomes
        // "geo:1.5,2.5". A piece with no entry to join is consumed without effect.
        if (name == kStructuredLocation) {
            const QString text = ic::str(icalproperty_get_value_as_string(p), QStringLiteral(""));
            if (text.startsWith(QLatin1String("geo:")) || text.startsWith(QLatin1String("GEO:"))) {
                if (auto x = ICXProperty::xPropertyWithProperty(p)) {
                    x->setValue(text);
                    m_xProperties.append(x);
                }
            } else {
                for (const auto &x : m_xProperties)
                    if (x && x->name() == kStructuredLocation)
                        x->setValue(x->value() + QStringLiteral(",%1").arg(text));
            }
            return true;
        }
        if (name == QLatin1String("X-APPLE-PROXIMITY")) {
            if (auto x = ICXProperty::xPropertyWithProperty(p))
                m_xProperties.append(x);
            return true;
        }
        // False leaves the property to readAlarm, which appends it to the X properties.
        return false;
    }
    default:
        return false;
    }
}

void ICAlarm::write(ic::ItemWriter &w) const
{
    // The repeat count is written only together with a duration; a count set alone does not appear
    // in the output.
    if (m_duration) {
        w.property(*m_duration);
        w.add(m_repeat);
    }
    w.addAll(m_xProperties);
    w.add(m_trigger);
    w.addAll(m_unknownProperties);
}

ic::ComponentPtr ICAlarm::newIcalcomponent() const
{
    ic::ItemTreeWriter w(ICAL_VALARM_COMPONENT);
    // Virtual call: the kind's own write fills the tree.
    write(w);
    return w.take();
}

void ICAlarm::writeWithAction(ic::ItemWriter &w, icalproperty_action action) const
{
    // The qualified name bypasses virtual dispatch. A plain write(w) would call the kind's
    // override, which calls this method again, without end.
    ICAlarm::write(w);
    // The ACTION comes from the argument, not from m_action, so setAction() does not change what
    // is written.
    w.action(action);
}

QByteArray ICAlarm::iCalStringAsChar() const
{
    ic::ComponentPtr c = newIcalcomponent();
    return ic::componentText(c.get());
}

std::shared_ptr<ICAlarmAudio> ICAlarmAudio::alarmWithComponent(icalcomponent *c)
{
    return readAlarm<ICAlarmAudio>(c, [](ICAlarmAudio &a, icalproperty *p) {
        if (icalproperty_isa(p) != ICAL_ATTACH_PROPERTY)
            return false;
        // With several ATTACH properties the last readable one wins; one that gives no attachment
        // leaves the earlier one in place.
        if (auto att = readAttach(p, "+[ICAlarmAudio alarmWithComponent:]", QStringLiteral("ICAlarmAudio")))
            a.m_attachment = att;
        return true;
    });
}

void ICAlarmAudio::write(ic::ItemWriter &w) const
{
    writeWithAction(w, ICAL_ACTION_AUDIO);
    w.add(m_attachment);
}

std::shared_ptr<ICAlarmDisplay> ICAlarmDisplay::alarmWithComponent(icalcomponent *c)
{
    return readAlarm<ICAlarmDisplay>(c, [](ICAlarmDisplay &a, icalproperty *p) {
        if (icalproperty_isa(p) != ICAL_DESCRIPTION_PROPERTY)
            return false;
        // Without a DESCRIPTION the member stays null, while an empty one makes it empty but not
        // null; write() relies on the difference.
        if (const char *d = icalproperty_get_description(p))
            a.m_description = QString::fromUtf8(d);
        return true;
    });
}

void ICAlarmDisplay::write(ic::ItemWriter &w) const
{
    writeWithAction(w, ICAL_ACTION_DISPLAY);
    QString text = m_description;
    // Only a null description gets the default; an empty one is written as it is. The default goes
    // into a local copy, so writing does not alter the alarm.
    if (text.isNull()) {
        ic::log(QStringLiteral("[ICAlarmDisplay].newIcalcomponent: Creating an icalcomponent representation, but the description (required) has not been set. Setting to default value of 'Alarm description.'"));
        text = QStringLiteral("Alarm description.");
    }
    w.property(ICDescription(text));
}

// A new email alarm starts with a summary but without a description, so write() falls back to its
// default text only for the description unless the summary was replaced by null.
ICAlarmEmail::ICAlarmEmail() : m_summary(std::make_shared<ICSummary>(QStringLiteral("Alarm summary"))) {}

std::shared_ptr<ICAlarmEmail> ICAlarmEmail::alarmWithComponent(icalcomponent *c)
{
    return readAlarm<ICAlarmEmail>(c, [](ICAlarmEmail &a, icalproperty *p) {
        // Attachments and attendees accumulate in the order read, while a repeated SUMMARY or
        // DESCRIPTION replaces the one before.
        switch (icalproperty_isa(p)) {
        case ICAL_ATTACH_PROPERTY:
            if (auto att = readAttach(p, "+[ICAlarmEmail alarmWithComponent:]", QStringLiteral("ICAlarmEmail")))
                a.m_attachments.append(att);
            break;
        case ICAL_ATTENDEE_PROPERTY:
            a.m_attendees.append(ICAttendee::attendeeWithProperty(p));
            break;
        case ICAL_SUMMARY_PROPERTY:
            a.m_summary = ICSummary::summaryWithProperty(p);
            break;
        case ICAL_DESCRIPTION_PROPERTY:
            a.m_description = ICDescription::descriptionWithProperty(p);
            break;
        default:
            // readAlarm then keeps the property among the unknown ones.
            return false;
        }
        return true;
    });
}

void ICAlarmEmail::write(ic::ItemWriter &w) const
{
    writeWithAction(w, ICAL_ACTION_EMAIL);
    // The defaults for a missing description or summary go only to the writer; the members stay
    // null, so the message is logged again at the next write.
    if (m_description) {
        w.property(*m_description);
    } else {
        ic::log(QStringLiteral("[ICAlarmEmail].newIcalcomponent: Creating an icalcomponent representation, but the description (required) has not been set. Setting to default value of 'New Alarm'"));
        w.built(ic::PropertyPtr(icalproperty_new_description("New Alarm")));
    }
    if (m_summary) {
        w.property(*m_summary);
    } else {
        ic::log(QStringLiteral("[ICAlarmEmail].newIcalcomponent: Creating an icalcomponent representation, but the summary (required) has not been set. Setting to default value of 'Alarm summary.'"));
        w.built(ic::PropertyPtr(icalproperty_new_summary("Alarm summary.")));
    }
    w.addAll(m_attendees);
    w.addAll(m_attachments);
}

// Does not use readAlarm, because several properties are treated differently here: a DURATION
// without REPEAT is kept, and only the identifier among the X properties goes through
// handleProperty.
std::shared_ptr<ICAlarmProcedure> ICAlarmProcedure::alarmWithComponent(icalcomponent *c)
{
    auto a = std::make_shared<ICAlarmProcedure>();
    for (icalproperty *p : ic::properties(c)) {
        switch (icalproperty_isa(p)) {
        case ICAL_ATTACH_PROPERTY: {
            icalparameter *v = icalproperty_get_first_parameter(p, ICAL_VALUE_PARAMETER);
            // The URI form is recognised by the VALUE parameter, not by the property's text as in
            // readAttachKind, so further parameters do not matter.
            if (v && icalparameter_get_value(v) == ICAL_VALUE_URI) {
                const QString text = ic::str(icalproperty_get_value_as_string(p), QStringLiteral(""));
                if (!text.isEmpty())
                    a->m_attachment = std::make_shared<ICURLAttachment>(QUrl(text));
            } else if (auto att = attachmentWithIcalAttach(icalproperty_get_attach(p))) {
                a->m_attachment = att;
            }
            if (a->m_attachment)
                keepAttachmentParameters(p, *a->m_attachment);
            break;
        }
        case ICAL_DESCRIPTION_PROPERTY:
            a->m_description = ic::str(icalproperty_get_description(p), QStringLiteral(""));
            break;
        case ICAL_DURATION_PROPERTY: {
            const auto repeats = ic::properties(c, ICAL_REPEAT_PROPERTY);
            if (!repeats.empty()) {
                a->assignDurationAndRepeat(p, repeats.front());
            } else {
                // A DURATION alone is stored with a count of 0, where handleProperty would not
                // store it. The temporary property has to stay alive until assignDurationAndRepeat
                // has read it.
                ic::PropertyPtr zero = ICRepeatCount::repeatCountWithCount(0)->newIcalproperty();
                a->assignDurationAndRepeat(p, zero.get());
            }
            break;
        }
        case ICAL_TRIGGER_PROPERTY:
            a->assignTriggerProperty(p);
            break;
        // X properties other than the identifier are appended as they come, including the X-KM-
        // ones that handleProperty discards and structured location pieces, which are not joined
        // here.
        case ICAL_X_PROPERTY:
            if (ic::propertyName(p) == kAlarmUID) {
                a->handleProperty(p, c); // keeps the identifier read
            } else if (auto x = ICXProperty::xPropertyWithProperty(p)) {
                a->xProperties().append(x);
            }
            break;
        // Nothing to store: write() supplies the ACTION, and the REPEAT is fetched in the DURATION
        // case.
        case ICAL_ACTION_PROPERTY:
        case ICAL_REPEAT_PROPERTY:
            break;
        case ICAL_XLICERROR_PROPERTY:
            ic::reportParseError(p);
            break;
        // UID has no case of its own here, so it lands among the unknown properties, unlike in
        // handleProperty.
        default:
            if (auto u = ICUnknownProperty::unknownPropertyWithProperty(p))
                a->unknownProperties().append(u);
            break;
        }
    }
    return a;
}

void ICAlarmProcedure::write(ic::ItemWriter &w) const
{
    writeWithAction(w, ICAL_ACTION_PROCEDURE);
    w.add(m_attachment);
    // A null description writes no property, where the display and email kinds put in a default.
    // The temporary UTF-8 buffer lives until the end of the full expression, which covers the
    // call.
    if (!m_description.isNull())
        w.built(ic::PropertyPtr(icalproperty_new_description(m_description.toUtf8().constData())));
}
