/*
 * Converts an attendee between a libical ATTENDEE property and the model's fields. Reading starts
 * from the defaults of the address constructor and overwrites them parameter by parameter. Writing
 * has two routes, newIcalproperty for a libical property and writeText for the content line
 * itself, and both leave out enumerated fields that are 0 and texts that are empty. The in-process
 * participation status needs its own branch in reading and in both writers, because libical and
 * RFC 5545 spell it differently.
 */
#include "icalendar/ICAttendee.h"

#include "icalendar/ICContentLine.h"

#include "icalendar/ICPersonParameters.h"
#include "icalendar/ICTime.h"

ICAttendee::ICAttendee(const QString &emailAddress)
    : m_emailAddress(emailAddress),
      m_calendarUserType(ICAL_CUTYPE_INDIVIDUAL),
      m_participationRole(ICAL_ROLE_REQPARTICIPANT),
      m_participationStatus(ICAL_PARTSTAT_NEEDSACTION),
      m_rsvp(ICAL_RSVP_FALSE)
{
}

static QString paramText(icalparameter *x)
{
    return ic::str(icalparameter_as_ical_string(x), QStringLiteral(""));
}

// Returns null only for a null property. Because the object begins with the address constructor's
// defaults, a parameter that is absent, or has a value not accepted below, leaves its default in
// place. An ATTENDEE with nothing but an address therefore reads as INDIVIDUAL, REQ-PARTICIPANT,
// NEEDS-ACTION and RSVP FALSE, and those four are written out again by newIcalproperty.
std::shared_ptr<ICAttendee> ICAttendee::attendeeWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICAttendee>(ic::str(icalproperty_get_attendee(p), QStringLiteral("")));
    // Holds pointers to o's own fields, so readPersonParameter fills them in directly. A true
    // result means the parameter has been dealt with and must not reach the switch.
    const ic::PersonParameters person{"ICAttendee", &o->m_commonName, &o->m_dir, &o->m_sentBy, &o->m_language, &o->m_xParameters};
    for (icalparameter *x : ic::parameters(p)) {
        if (ic::readPersonParameter(x, person))
            continue;
        const QString name = ic::parameterKindName(x);
        switch (icalparameter_isa(x)) {
        case ICAL_CUTYPE_PARAMETER:
            // Stored without a range check, unlike the three enumerated parameters below, so it
            // can also hold ICAL_CUTYPE_X, for which enumeratedText later gives null.
            o->m_calendarUserType = icalparameter_get_cutype(x);
            break;
        case ICAL_DELEGATEDFROM_PARAMETER:
            o->m_delegatedFrom = ic::str(icalparameter_get_delegatedfrom(x), QStringLiteral(""));
            break;
        case ICAL_DELEGATEDTO_PARAMETER:
            o->m_delegatedTo = ic::str(icalparameter_get_delegatedto(x), QStringLiteral(""));
            break;
        case ICAL_MEMBER_PARAMETER:
            o->m_member = ic::str(icalparameter_get_member(x), QStringLiteral(""));
            break;
        case ICAL_PARTSTAT_PARAMETER: {
            const int v = icalparameter_get_partstat(x);
            const QString xv = ic::str(icalparameter_get_xvalue(x));
            // The range test relies on libical numbering its statuses consecutively from
            // NEEDSACTION to INPROCESS, with the X value outside that range. NONE is tested
            // separately for the same reason.
            if ((v >= ICAL_PARTSTAT_NEEDSACTION && v <= ICAL_PARTSTAT_INPROCESS) || v == ICAL_PARTSTAT_NONE) {
                o->m_participationStatus = v;
            } else if (v == ICAL_PARTSTAT_X && xv.compare(QLatin1String("IN-PROCESS"), Qt::CaseInsensitive) == 0) {
                // RFC 5545's spelling; libical knows only its own "INPROCESS".
                o->m_participationStatus = ICAL_PARTSTAT_INPROCESS;
            } else if (v == ICAL_PARTSTAT_X) {
                ic::log(QStringLiteral("ICAttendee - unknown x-parameter (participation status) found: %1=%2").arg(name, xv));
            } else {
                ic::log(QStringLiteral("ICAttendee - unknown x-parameter found: %1=%2").arg(name, paramText(x)));
            }
            break;
        }
        case ICAL_ROLE_PARAMETER: {
            const int v = icalparameter_get_role(x);
            // An extension role is logged and otherwise ignored, so the attendee stays
            // REQ-PARTICIPANT.
            if ((v >= ICAL_ROLE_CHAIR && v <= ICAL_ROLE_NONPARTICIPANT) || v == ICAL_ROLE_NONE)
                o->m_participationRole = v;
            else if (v == ICAL_ROLE_X)
                ic::log(QStringLiteral("ICAttendee - unknown x-parameter (participation role) found: %1=%2").arg(name, ic::str(icalparameter_get_xvalue(x))));
            break;
        }
        case ICAL_RSVP_PARAMETER: {
            const int v = icalparameter_get_rsvp(x);
            if (v == ICAL_RSVP_TRUE || v == ICAL_RSVP_FALSE || v == ICAL_RSVP_NONE)
                o->m_rsvp = v;
            else if (v == ICAL_RSVP_X)
                ic::log(QStringLiteral("ICAttendee - unknown x-parameter (rsvp status) found: %1=%2").arg(name, ic::str(icalparameter_get_xvalue(x))));
            break;
        }
        default:
            // Parameters without a case above are collected here, so that both writers can put
            // them back.
            if (auto kept = ic::keptParameter(x))
                o->m_xParameters.append(kept);
            break;
        }
    }
    return o;
}

// The prefix is compared without regard to case and an existing one is left as it is:
// "MailTo:room1" stays unchanged, while "room1" becomes "MAILTO:room1".
QString ICAttendee::calendarAddress() const
{
    return m_emailAddress.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? m_emailAddress
                                                                                      : QStringLiteral("MAILTO:%1").arg(m_emailAddress);
}

ic::PropertyPtr ICAttendee::newIcalproperty() const
{
    ic::PropertyPtr p(icalproperty_new_attendee(calendarAddress().toUtf8().constData()));
    if (!p)
        return p;
    // Adds a text parameter unless it is empty. The UTF-8 buffer lives only until the end of the
    // statement, which is enough because libical's constructors copy the string.
    auto text = [&](icalparameter *(*make)(const char *), const QString &v) {
        if (!v.isEmpty())
            ic::addParameter(p.get(), ic::ParameterPtr(make(v.toUtf8().constData())));
    };
    // 0 means the field was not set. It is no libical value, so it must not be passed to the
    // constructor; the same test guards the role, status and RSVP below.
    if (m_calendarUserType != 0)
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_cutype(static_cast<icalparameter_cutype>(m_calendarUserType))));
    text(icalparameter_new_member, m_member);
    if (m_participationRole != 0)
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_role(static_cast<icalparameter_role>(m_participationRole))));
    if (m_participationStatus == ICAL_PARTSTAT_INPROCESS) {
        // Written with RFC 5545's spelling "IN-PROCESS" (libical's own text is "INPROCESS").
        ic::ParameterPtr ps(icalparameter_new_partstat(ICAL_PARTSTAT_X));
        // The X kind makes libical write this text instead of a name from its own table.
        icalparameter_set_xvalue(ps.get(), "IN-PROCESS");
        ic::addParameter(p.get(), std::move(ps));
    } else if (m_participationStatus != 0) {
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_partstat(static_cast<icalparameter_partstat>(m_participationStatus))));
    }
    if (m_rsvp != 0)
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_rsvp(static_cast<icalparameter_rsvp>(m_rsvp))));
    text(icalparameter_new_delegatedto, m_delegatedTo);
    text(icalparameter_new_delegatedfrom, m_delegatedFrom);
    text(icalparameter_new_sentby, m_sentBy);
    text(icalparameter_new_cn, m_commonName);
    if (m_dir.isValid())
        ic::addParameter(p.get(), ic::ParameterPtr(icalparameter_new_dir(m_dir.toString(QUrl::FullyEncoded).toUtf8().constData())));
    ic::addLanguageAndXParameters(p.get(), m_language, m_xParameters);
    return p;
}

namespace {
// The text of an enumerated parameter value strictly between its X and NONE values; null for those
// libical writes its own way.
const char *enumeratedText(int value, int x, int none)
{
    return value > x && value < none ? icalparameter_enum_to_string(value) : nullptr;
}
} // namespace

// Writes the same parameters in the same order as newIcalproperty, but straight into out. The
// steps form one && chain, so the first failure stops the later ones and finishIf receives false.
// A parameter added to one of the two methods belongs in the other as well, or the two forms of an
// attendee will differ.
bool ICAttendee::writeText(QByteArray &out) const
{
    ic::ContentLine line(out, "ATTENDEE");
    auto enumerated = [&](const char *name, int v, int x, int none) {
        // An unset field counts as success with nothing written. Only a set value without a text
        // of its own, such as X or NONE, gives false and breaks the chain.
        if (v == 0)
            return true;
        const char *text = enumeratedText(v, x, none);
        if (text)
            line.plainParameter(name, text);
        return text != nullptr;
    };
    auto text = [&](const char *name, const QString &v) { return v.isEmpty() || line.parameter(name, v); };
    bool written = enumerated("CUTYPE", m_calendarUserType, ICAL_CUTYPE_X, ICAL_CUTYPE_NONE) && text("MEMBER", m_member)
                   && enumerated("ROLE", m_participationRole, ICAL_ROLE_X, ICAL_ROLE_NONE);
    // Tested before the general case, which would look up libical's spelling. When an earlier step
    // has failed, the else branch runs and merely keeps written false.
    if (written && m_participationStatus == ICAL_PARTSTAT_INPROCESS)
        line.plainParameter("PARTSTAT", "IN-PROCESS");
    else
        written = written && enumerated("PARTSTAT", m_participationStatus, ICAL_PARTSTAT_X, ICAL_PARTSTAT_NONE);
    written = written && enumerated("RSVP", m_rsvp, ICAL_RSVP_X, ICAL_RSVP_NONE) && text("DELEGATED-TO", m_delegatedTo)
              && text("DELEGATED-FROM", m_delegatedFrom) && text("SENT-BY", m_sentBy) && text("CN", m_commonName)
              && (!m_dir.isValid() || line.parameter("DIR", m_dir.toString(QUrl::FullyEncoded)))
              && ic::writeLanguageAndXParameters(line, m_language, m_xParameters) && line.plainValue(calendarAddress().toUtf8());
    return line.finishIf(written);
}
