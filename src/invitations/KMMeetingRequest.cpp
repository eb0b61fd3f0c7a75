/*
 * Writes the held events as one iCalendar text and mails it as an attachment from the default mail
 * account. prepareAndSendRequestForType drives the work: it notes the user's answer for a reply,
 * has icsStringForType build the calendar through addEvent, sends the mail and saves the store.
 * Building the text also sets the state the later steps read: the request type used by subject,
 * body and recipients, and the flag that holds back a reply without an attendee. Time zones are
 * collected while events are added, so their components are created after the last event.
 */
#include "invitations/KMMeetingRequest.h"

#include "foundation/dates/DateState.h"
#include "icalendar/ICAlarm.h"
#include "icalendar/ICAlarmTrigger.h"
#include "icalendar/ICAttendee.h"
#include "icalendar/ICDescription.h"
#include "icalendar/ICDuration.h"
#include "icalendar/ICDurationValue.h"
#include "icalendar/ICExceptionDate.h"
#include "icalendar/ICLocation.h"
#include "icalendar/ICOrganizer.h"
#include "icalendar/ICRecurrenceID.h"
#include "icalendar/ICRecurrenceRule.h"
#include "icalendar/ICSequenceNumber.h"
#include "icalendar/ICSummary.h"
#include "icalendar/ICTime.h"
#include "icalendar/ICTimeTransparency.h"
#include "icalendar/ICTimeZoneParameter.h"
#include "icalendar/ICUID.h"
#include "icalendar/ICURL.h"
#include "icalendar/ICXProperty.h"
#include "icalendar/NSDateICal.h"
#include "intermediary/BXEventICalWriter.h"
#include "invitations/KMSyncAccountMail.h"
#include "model/KMAbstractSyncInfo.h"
#include "platform/mail/MessageWriter.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "model/KMCalEventException.h"
#include "model/KMCalEventOccurrence.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <cmath>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

constexpr double kDay = 86400;

std::shared_ptr<KMMeetingRequest> &currentRequest()
{
    // This reference keeps the latest request alive after its caller lets go of it; the next call
    // of meetingRequester replaces it.
    static std::shared_ptr<KMMeetingRequest> request;
    return request;
}

std::optional<QTimeZone> zoneValue(const QVariant &v)
{
    // The variant must hold exactly a km::TimeZone. An unset value or one of another type counts
    // as no zone, which lets callers move on to their next source.
    if (v.metaType() == QMetaType::fromType<km::TimeZone>())
        return v.value<km::TimeZone>().qTimeZone();
    return std::nullopt;
}

std::optional<QTimeZone> calendarZone(const KMCalEvent &event)
{
    if (const ManagedObject *calendar = event.toOne(u"calendar"))
        return zoneValue(calendar->value(u"timeZone"));
    return std::nullopt;
}

KMSyncAccountMail *defaultMailAccount()
{
    // Null when there is no default mail account or when it is of another account class, so
    // callers test the result before use.
    return dynamic_cast<KMSyncAccountMail *>(
        KMSyncAccount::DefaultMailAccountUsingStore(KMCalCalendarStore::defaultCalendarStore()));
}

int partstatForStatus(qint64 status)
{
    switch (status) {
    case KMCalAttendee::Accepted: return ICAL_PARTSTAT_ACCEPTED;
    case KMCalAttendee::Declined: return ICAL_PARTSTAT_DECLINED;
    case KMCalAttendee::Tentative: return ICAL_PARTSTAT_TENTATIVE;
    // 0 means that no answer was given. Callers test for it and then leave the participation
    // status unset.
    default: return 0;
    }
}

struct Texts {
    const char *subject;
    const char *body;
};

Texts textsFor(quint32 type, qint32 partstat)
{
    // Null marks a text that is not looked up: subject returns the bare title for an update before
    // it gets here, and body returns an empty string. A reply without a known answer falls back to
    // the invitation subject with no body.
    switch (type) {
    case KMMeetingRequestTypeCancellation: return {"CancellationEmailSubjectFormat", "CancellationEmailBodyFormat"};
    case KMMeetingRequestTypeUpdate: return {nullptr, "SendEventEmailBodyFormat"};
    case KMMeetingRequestTypePublish: return {"CalendarExportEmailSubjectFormat", nullptr};
    case KMMeetingRequestTypeReply:
        switch (partstat) {
        case ICAL_PARTSTAT_ACCEPTED: return {"ReplyAcceptEmailSubjectFormat", "ReplyAcceptEmailBodyFormat"};
        case ICAL_PARTSTAT_TENTATIVE: return {"ReplyTentativeEmailSubjectFormat", "ReplyTentativeEmailBodyFormat"};
        case ICAL_PARTSTAT_DECLINED: return {"ReplyDeclineEmailSubjectFormat", "ReplyDeclineEmailBodyFormat"};
        default: return {"InvitationEmailSubjectFormat", nullptr};
        }
    default: return {"InvitationEmailSubjectFormat", "InvitationEmailBodyFormat"};
    }
}

// Fills "%@" in order and "%n$@" by position with the arguments; a placeholder without an
// argument becomes empty. Argument text is not read for placeholders.
QString fillFormat(const QString &format, const QStringList &args)
{
    // One pass over the format, which is why inserted text is not scanned again. The second
    // alternative catches "%%", which stands for a literal percent sign.
    static const QRegularExpression placeholder(QStringLiteral("%(?:(\\d+)\\$)?@|%%"));
    QString out;
    qsizetype last = 0;
    int next = 0;
    for (const QRegularExpressionMatch &m : placeholder.globalMatch(format)) {
        out += format.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        if (m.captured() == QLatin1String("%%")) {
            out += QLatin1Char('%');
            continue;
        }
        // Numbered placeholders do not advance the running index: "%2$@: %@" with the arguments A
        // and B gives "B: A". "%0$@" gives index -1 and so nothing.
        const int index = m.captured(1).isEmpty() ? next++ : m.captured(1).toInt() - 1;
        if (index >= 0 && index < args.size())
            out += args[index];
    }
    out += format.mid(last);
    return out;
}

// Addresses come from other people's invitations: one that is no plain address (a CR or LF
// would start a line of its own in the calendar text) is left out, with a log line.
bool isWritableAddress(const QString &email)
{
    // A missing address is an ordinary case and is left out without a log line.
    if (email.isEmpty())
        return false;
    if (km::mail::isAddrSpec(email))
        return true;
    KM_LOG_WARN(QStringLiteral("[KMMeetingRequest addEvent:]  Leaving out an address that is no plain local@domain address"));
    return false;
}

ICXPropertyPtr xText(const char *name, const QString &value)
{
    return ICXProperty::xPropertyWithNameXValue(QString::fromLatin1(name), value);
}

QString methodName(int method)
{
    // Names the method for the log line; the default matches the one icsStringForType sets for the
    // remaining types.
    switch (method) {
    case ICAL_METHOD_REPLY: return QStringLiteral("REPLY");
    case ICAL_METHOD_CANCEL: return QStringLiteral("CANCEL");
    case ICAL_METHOD_PUBLISH: return QStringLiteral("PUBLISH");
    default: return QStringLiteral("REQUEST");
    }
}

} // namespace

std::shared_ptr<KMMeetingRequest> KMMeetingRequest::meetingRequester()
{
    std::shared_ptr<KMMeetingRequest> request(new KMMeetingRequest());
    currentRequest() = request;
    return request;
}

std::shared_ptr<KMMeetingRequest> KMMeetingRequest::currentRequestForTesting()
{
    return currentRequest();
}

bool KMMeetingRequest::canSendMeetingRequest()
{
    const KMSyncAccountMail *account = defaultMailAccount();
    return account && account->canSend();
}

bool KMMeetingRequest::canReplyToMeetingRequest(const KMCalEvent *event)
{
    // A reply needs a meeting uid, an organizer with an address to send it to and a participation
    // status of the user. The uid is read from the series' root, where addEvent keeps it, the
    // other two from the event itself.
    if (!event || event->isEKMirror())
        return false;
    const auto *root = dynamic_cast<const KMCalEvent *>(event->toOne(u"rootItem"));
    if (!root)
        root = event;
    const auto *organizer = dynamic_cast<const KMCalAttendee *>(event->toOne(u"organizer"));
    return !root->value(u"meetingUID").toString().isEmpty() && organizer && !organizer->email().isEmpty() &&
           event->participationStatus().has_value();
}

KMCalEvent *KMMeetingRequest::firstEvent() const
{
    // Also null when the first object is not an event, even if later ones are;
    // prepareAndSendRequestForType then does nothing.
    return m_events.isEmpty() ? nullptr : dynamic_cast<KMCalEvent *>(m_events.first().get());
}

void KMMeetingRequest::addTimeZone(const QTimeZone &zone, std::optional<Date> startDate)
{
    if (!startDate || !zone.isValid())
        return;
    // One entry per zone id, holding the earliest start seen. If a zone comes with a July start,
    // then a March one, then a September one, March remains, so the zone component made from it
    // begins early enough for all three.
    auto it = m_timeZones.find(zone.id());
    if (it == m_timeZones.end())
        m_timeZones.insert(zone.id(), {zone, *startDate});
    else if (*startDate < it->start)
        it->start = *startDate;
}

QList<QTimeZone> KMMeetingRequest::timeZonesToSend() const
{
    QList<QTimeZone> zones;
    for (const RecordedZone &z : m_timeZones)
        zones.append(z.zone);
    return zones;
}

std::optional<Date> KMMeetingRequest::startDateForTimeZone(const QTimeZone &zone) const
{
    const auto it = m_timeZones.find(zone.id());
    return it == m_timeZones.end() ? std::nullopt : std::optional(it->start);
}

QString KMMeetingRequest::icsStringForType(quint32 type)
{
    // Kept in the object because addEvent, subject, body and recipients read it; those last three
    // give the right result for a type after this call has run with it.
    m_requestType = type;
    m_replyWithoutAttendee = false;
    // The calendar starts afresh on each call. The recorded zones do not: those from addTimeZone
    // or an earlier call are written as well.
    m_vCalendar = std::make_shared<ICCalendar>();
    switch (type) {
    case KMMeetingRequestTypeReply: m_vCalendar->method = ICAL_METHOD_REPLY; break;
    case KMMeetingRequestTypeCancellation: m_vCalendar->method = ICAL_METHOD_CANCEL; break;
    case KMMeetingRequestTypePublish: m_vCalendar->method = ICAL_METHOD_PUBLISH; break;
    default: m_vCalendar->method = ICAL_METHOD_REQUEST; break;
    }
    if (!m_exportCalendarName.isEmpty())
        m_vCalendar->xProperties.append(xText("X-WR-CALNAME", m_exportCalendarName));
    // Must come before the zone loop below, because addEvent records the zones its events are
    // written in.
    for (const ObjectRef<> &object : m_events)
        if (auto *event = dynamic_cast<KMCalEvent *>(object.get()))
            addEvent(event);
    for (const RecordedZone &z : m_timeZones)
        if (auto zone = ICTimeZone::timezoneWithTimezone(z.zone, z.start))
            m_vCalendar->timeZoneComponents.append(zone);
    const QString text = QString::fromUtf8(m_vCalendar->iCalStringAsChar());
    // Events of other people's meetings: the whole text only at the verbose level.
    QStringList uids;
    for (const ICEventPtr &e : m_vCalendar->events)
        if (e->uniqueIdentifier)
            uids.append(e->uniqueIdentifier->uidString());
    KM_LOG_INFO(QStringLiteral("[KMMeetingRequest sendMeetingRequestForType:]  Generating data: METHOD %1, UID %2, %3 characters")
                    .arg(methodName(m_vCalendar->method), uids.join(QLatin1Char(',')))
                    .arg(text.size()));
    KM_LOG_VERBOSE(QStringLiteral("[KMMeetingRequest sendMeetingRequestForType:]  Generating data: %1").arg(text));
    return text;
}

namespace {

// The zones an event is written in; startInUTC: its dates are read from the stored (UTC) keys.
struct EventZones {
    QTimeZone start, end;
    bool startInUTC = false;
};

// A single or all-day event in the calendar's zone, its own, else UTC (recorded when it is off UTC
// now); a timed series in the rule's creation zone, the calendar's, its own, else the local zone
// (always recorded).
EventZones zonesOfEvent(KMMeetingRequest &request, const KMCalEvent &event, const KMCalRecurrenceRule *rule)
{
    EventZones zones;
    // An all-day series takes this branch too: its dates are written as days, so the rule's
    // creation zone has no say in them.
    if (!event.hasRecurrence() || event.isAllDay()) {
        const QDateTime nowDateTime = Date::now().toQDateTime();
        // Returns true when neither the calendar nor the event names a zone. UTC is then used and
        // needs no recorded zone.
        const auto pick = [&](QStringView ownKey, QTimeZone &zone, std::optional<Date> date) {
            std::optional<QTimeZone> z = calendarZone(event);
            if (!z)
                z = zoneValue(event.value(ownKey));
            if (!z) {
                zone = ic::gmtZone();
                return true;
            }
            zone = *z;
            if (zone.offsetFromUtc(nowDateTime) != 0)
                request.addTimeZone(zone, date);
            return false;
        };
        // Just the start's result is kept: it decides which stored key timedDate reads, while the
        // end comes from endDate either way.
        zones.startInUTC = pick(u"startDateTimeZone", zones.start, event.startDate());
        pick(u"endDateTimeZone", zones.end, event.endDate());
    } else {
        // The rule's creation zone comes first so that the series keeps the wall-clock time it was
        // made with, even if the calendar's zone is another one.
        const auto pick = [&](QStringView ownKey) {
            std::optional<QTimeZone> z;
            if (rule)
                if (const auto c = rule->creationTimeZone())
                    z = c->qTimeZone();
            if (!z)
                z = calendarZone(event);
            if (!z)
                z = zoneValue(event.value(ownKey));
            const QTimeZone zone = z.value_or(cachedDefaultTimeZone().qTimeZone());
            // The end zone is recorded with the occurrence's start date too, so a zone used for
            // both gets one entry with one date.
            request.addTimeZone(zone, event.occurrenceDate());
            return zone;
        };
        zones.start = pick(u"startDateTimeZone");
        zones.end = pick(u"endDateTimeZone");
    }
    return zones;
}

// A timed date of the event in the zones' reading: the stored (UTC) key or the transient one.
std::optional<Date> timedDate(const ManagedObject &o, const EventZones &zones, QStringView internalKey,
                              QStringView transientKey)
{
    return KMCalEvent::dateFrom(o.value(zones.startInUTC ? internalKey : transientKey));
}

// An all-day event is written by its stored days (the wall-clock day taken as GMT), so its DATE
// values name its own days whatever the zones' offsets; the end is the day after the last day.
void setStartAndEnd(ICEvent &ical, const KMCalEvent &event, const EventZones &zones)
{
    if (event.isAllDay()) {
        if (const auto start = KMCalEvent::dateFrom(event.value(u"occurrenceDateInternal")))
            ical.dateTimeStart = std::make_shared<ICDate>(*start, ic::gmtZone(), true);
        if (const auto end = KMCalEvent::dateFrom(event.value(u"endDateInternal"))) {
            // iCalendar's DTEND is exclusive, so a last day's 23:00 at 255600 s is floored to
            // 172800 and written as 259200. floor matters before the reference date: -3600 goes
            // down to -86400 and gives 0, where truncation would end the event a day late.
            const double day = std::floor(end->timeIntervalSinceReferenceDate() / kDay) * kDay;
            ical.setDateEnd(std::make_shared<ICDate>(Date(day + kDay), ic::gmtZone(), true));
        }
    } else {
        // A date that cannot be read leaves its property unset; without a start, addEvent also
        // writes no recurrence rule.
        if (const auto start = timedDate(event, zones, u"occurrenceDateInternal", u"occurrenceDate"))
            ical.dateTimeStart = std::make_shared<ICDate>(*start, zones.start, false);
        if (const auto end = event.endDate())
            ical.setDateEnd(std::make_shared<ICDate>(*end, zones.end, false));
    }
}

// The event's organizer, else the user (the default mail account's address, else the user's).
void setOrganizer(ICEvent &ical, const KMCalEvent &event)
{
    const QVariantMap user = event.userInfo();
    // An organizer whose address cannot be written is treated like a missing one, and the user
    // takes the place.
    if (const auto *organizer = dynamic_cast<const KMCalAttendee *>(event.toOne(u"organizer"));
        organizer && isWritableAddress(organizer->email())) {
        ical.organizer = ICOrganizer::organizerWithEmail(organizer->email());
        ical.organizer->setCommonName(organizer->commonName().isEmpty() ? organizer->email() : organizer->commonName());
        return;
    }
    QString email;
    if (const KMSyncAccountMail *account = defaultMailAccount())
        email = account->emailAddress().value_or(QString());
    // The account's address is preferred because the mail is sent from that account; the user's
    // own is the fallback.
    if (email.isEmpty())
        email = user.value(QStringLiteral("email")).toString();
    ical.organizer = ICOrganizer::organizerWithEmail(email);
    ical.organizer->setCommonName(user.value(QStringLiteral("name")).toString());
}

// The meeting uid's own part after "~~", else the original date of an exception or occurrence.
void setRecurrenceID(ICEvent &ical, const KMCalEvent &event, const QStringList &uidParts, const EventZones &zones)
{
    const bool allDay = event.isAllDay();
    // A uid "abc~~YYYYMMDD" carries the occurrence in its second part. Eight characters are fewer
    // than 10 and make a date without time; YYYYMMDDTHHMMSS has 15 and keeps its time.
    if (uidParts.size() > 1 && !uidParts[1].isEmpty()) {
        if (const auto date = dateWithICalRepresentation(uidParts[1], QTimeZone()))
            ical.recurrenceID = std::make_shared<ICRecurrenceID>(
                std::make_shared<ICDate>(*date, ic::gmtZone(), uidParts[1].size() < 10));
        // Returns even when the part could not be read, so the event's own dates do not stand in
        // for it.
        return;
    }
    std::optional<Date> original;
    // An exception is identified by the date it replaces, not by its present one: an occurrence
    // moved from 9:00 to 11:00 is still named by 9:00. An occurrence that was not changed is named
    // by its own date, and a plain event gets no RECURRENCE-ID.
    if (dynamic_cast<const KMCalEventException *>(&event))
        original = allDay ? KMCalEvent::dateFrom(event.value(u"originalOccurrenceDateInternal"))
                          : timedDate(event, zones, u"originalOccurrenceDateInternal", u"originalOccurrenceDate");
    else if (dynamic_cast<const KMCalEventOccurrence *>(&event))
        original = allDay ? KMCalEvent::dateFrom(event.value(u"occurrenceDateInternal"))
                          : timedDate(event, zones, u"occurrenceDateInternal", u"occurrenceDate");
    if (original)
        ical.recurrenceID = std::make_shared<ICRecurrenceID>(
            std::make_shared<ICDate>(*original, allDay ? ic::gmtZone() : zones.start, allDay));
}

// The occurrences the deleted exceptions replace.
void addExceptionDates(ICEvent &ical, const KMCalEvent &event, const EventZones &zones)
{
    for (const ObjectRef<> &deleted : event.deletedExceptions()) {
        const auto *gone = dynamic_cast<const KMCalEvent *>(deleted.get());
        if (!gone)
            continue;
        // The deleted exception's own all-day flag decides the form of its date, whatever the
        // series itself is.
        const bool goneAllDay = gone->isAllDay();
        const auto date = goneAllDay ? KMCalEvent::dateFrom(gone->value(u"originalOccurrenceDateInternal"))
                                     : timedDate(*gone, zones, u"originalOccurrenceDateInternal", u"originalOccurrenceDate");
        if (!date)
            continue;
        // Timed dates use the start's zone, as DTSTART does, so that both name the same
        // occurrences.
        auto exdate = ICExceptionDate::exceptionDateWithDate(
            std::make_shared<ICDate>(*date, goneAllDay ? ic::gmtZone() : zones.start, goneAllDay));
        exdate->setTimeZone(std::make_shared<ICTimeZoneParameter>(zones.start.id()));
        ical.exceptionDates.append(exdate);
    }
}

// The user's own attendee for a reply; null when the event has none with a writable address.
ICAttendeePtr replyAttendee(const KMCalEvent &event)
{
    // The attendee whose status is the user's answer; addEvent turns a null result into the flag
    // that stops the mail.
    const KMCalAttendee *mine = event.attendeeForParticipationStatus();
    if (!mine || !isWritableAddress(mine->email()))
        return nullptr;
    auto a = std::make_shared<ICAttendee>(mine->email());
    a->setParticipationRole(mine->value(u"isRequired").toBool() ? ICAL_ROLE_REQPARTICIPANT : ICAL_ROLE_OPTPARTICIPANT);
    a->setCommonName(mine->commonName().isEmpty() ? mine->email() : mine->commonName());
    // An unanswered status gives 0, and the attendee is then written without a participation
    // status.
    if (const int partstat = partstatForStatus(mine->status()))
        a->setParticipationStatus(partstat);
    return a;
}

// SUMMARY, DESCRIPTION, LOCATION (the first titled location) and URL.
void setDescriptiveFields(ICEvent &ical, const KMCalEvent &event)
{
    // The summary is set even for an empty title, whereas notes, location and URL are left out
    // when empty.
    ical.summary = std::make_shared<ICSummary>(event.title());
    if (const QString notes = event.notes(); !notes.isEmpty())
        ical.descriptioniCal = std::make_shared<ICDescription>(notes);
    for (const ObjectRef<> &location : event.toMany(u"locations"))
        if (const QString title = location->value(u"title").toString(); !title.isEmpty()) {
            // Locations without a title are passed over, so this may be the second or a later
            // entry.
            ical.location = std::make_shared<ICLocation>(title);
            break;
        }
    // Strict parsing drops malformed text, and the scheme check drops a bare host name, which
    // parses as a relative path.
    if (const QString url = event.value(u"url").toString(); !url.isEmpty())
        if (const QUrl parsed(url, QUrl::StrictMode); parsed.isValid() && !parsed.scheme().isEmpty())
            ical.url = ICURL::urlWithURL(parsed);
}

void addAttendees(ICEvent &ical, const KMCalEvent &event)
{
    for (const ObjectRef<> &object : event.toMany(u"attendees")) {
        const auto *attendee = dynamic_cast<const KMCalAttendee *>(object.get());
        // One unusable address costs just that attendee; the others are still written.
        if (!attendee || !isWritableAddress(attendee->email()))
            continue;
        auto a = std::make_shared<ICAttendee>(attendee->email());
        a->setParticipationRole(attendee->value(u"isRequired").toBool() ? ICAL_ROLE_REQPARTICIPANT
                                                                         : ICAL_ROLE_OPTPARTICIPANT);
        // Asks for an answer, which replyAttendee does not do, since a reply is itself the answer.
        a->setRsvp(ICAL_RSVP_TRUE);
        a->setCommonName(attendee->commonName().isEmpty() ? attendee->email() : attendee->commonName());
        ical.attendees.append(a);
    }
}

// TRANSP from the busy status; the busy text the X-properties repeat (empty for an unknown status).
QString setTransparency(ICEvent &ical, const KMCalEvent &event)
{
    // TRANSP knows just blocking and not blocking, so tentative and out-of-office count as opaque,
    // and the returned text keeps them apart. An unknown status leaves TRANSP unset.
    switch (event.busyStatus()) {
    case 0: ical.timeTransparency = ICTimeTransparency::opaque(); return QStringLiteral("BUSY");
    case 1: ical.timeTransparency = ICTimeTransparency::transparent(); return QStringLiteral("FREE");
    case 2: ical.timeTransparency = ICTimeTransparency::opaque(); return QStringLiteral("TENTATIVE");
    case 3: ical.timeTransparency = ICTimeTransparency::opaque(); return QStringLiteral("OOF");
    default: return QString();
    }
}

void addXProperties(ICEvent &ical, const KMCalEvent &event, const QString &busyText)
{
    ICXPropertyList &x = ical.xProperties;
    if (const ObjectList tags = event.tags(); !tags.isEmpty())
        x.append(xText("X-KM-EVENT-TAGS", KMTag::tagsAsString(tags)));
    if (const QString icon = event.value(u"icon").toString(); !icon.isEmpty())
        x.append(xText("X-KM-EVENT-ICON", icon));
    // Tests whether a value is stored, not whether it differs from 0, so a stored 0 is written.
    // The status and sequence below follow the same rule.
    if (const QVariant s = event.value(u"sensitivity"); s.isValid() && !s.isNull())
        x.append(xText("X-KM-EVENT-SENSITIVITY", QString::number(s.toLongLong())));
    if (const QVariant s = event.value(u"eventStatusInteger"); s.isValid() && !s.isNull())
        x.append(xText("X-KM-EVENT-STATUS", QString::number(s.toLongLong())));
    if (event.isAllDay())
        x.append(xText("X-MICROSOFT-CDO-ALLDAYEVENT", QStringLiteral("TRUE")));
    if (!busyText.isEmpty()) {
        x.append(xText("X-MICROSOFT-CDO-BUSYSTATUS", busyText));
        x.append(xText("X-MICROSOFT-CDO-INTENDEDSTATUS", busyText));
    }
    // Read from the event itself, while SEQUENCE in addEvent comes from the series' root.
    if (const QVariant s = event.value(u"meetingSequence"); s.isValid() && !s.isNull())
        x.append(xText("X-MICROSOFT-CDO-APPT-SEQUENCE", QString::number(s.toLongLong())));
}

} // namespace

void KMMeetingRequest::addEvent(KMCalEvent *event)
{
    // For an exception or occurrence the root holds what the whole series shares: uid, sequence
    // and rule. An event without a root is its own.
    auto *root = dynamic_cast<KMCalEvent *>(event->toOne(u"rootItem"));
    if (!root)
        root = event;
    // True for one piece of a series. Such a piece gets no RRULE below, as it would otherwise
    // describe a series of its own.
    const bool repeats = dynamic_cast<const KMCalEventException *>(event) || dynamic_cast<const KMCalEventOccurrence *>(event);
    const KMCalRecurrenceRule *rule = root->recurrenceRule();
    // Must run before the dates are written, and it also records the zones for the calendar.
    const EventZones zones = zonesOfEvent(*this, *event, rule);
    auto ical = std::make_shared<ICEvent>();

    // UID: the root's meeting uid (made and kept on the root when it has none) before "~~".
    QString meetingUID = root->value(u"meetingUID").toString();
    if (meetingUID.isEmpty()) {
        meetingUID = KMAbstractSyncInfo::generateUuidString();
        // Calls the base class's setter by name, not one KMCalEvent may declare. The uid has to
        // stay on the root so that later updates, cancellations and other pieces of the series
        // carry the same one; the save after sending makes it last.
        root->ManagedObject::setValue(u"meetingUID", meetingUID);
    }
    // The first part is shared by the series; setRecurrenceID reads the second. A uid without "~~"
    // gives one part, which is the whole uid.
    const QStringList uidParts = meetingUID.split(QStringLiteral("~~"));
    ical->uniqueIdentifier = ICUID::uidWithUID(uidParts.first());
    setStartAndEnd(*ical, *event, zones);
    // A root without a stored sequence gives 0.
    ical->sequenceNumber = ICSequenceNumber::sequenceWithInteger(int(root->value(u"meetingSequence").toLongLong()));
    setOrganizer(*ical, *event);
    setRecurrenceID(*ical, *event, uidParts, zones);
    addExceptionDates(*ical, *event, zones);

    // A reply: the user's own attendee and nothing more.
    if (m_requestType == KMMeetingRequestTypeReply) {
        if (ICAttendeePtr mine = replyAttendee(*event)) {
            ical->attendees.append(mine);
        } else {
            KM_LOG_ERROR(QStringLiteral("[KMMeetingRequest addEvent:]  Unable to find replying attendee, which is "
                                        "required in a REPLY (RFC 5546, sec 3.2.3)."));
            // One such event is enough to hold back the whole mail, even if the request has
            // further events with an attendee.
            m_replyWithoutAttendee = true;
        }
        // The event is added in either case, so icsStringForType still returns a text; the flag,
        // not an empty text, tells the sender.
        m_vCalendar->events.append(ical);
        return;
    }

    setDescriptiveFields(*ical, *event);
    addAttendees(*ical, *event);
    // Sets TRANSP and hands its text on, so the X-properties written at the end agree with it.
    const QString busyText = setTransparency(*ical, *event);
    // RRULE through the program's one rule writer (UNTIL in the form DTSTART asks for).
    if (rule && !repeats && ical->dateTimeStart)
        if (auto r = rule->iCRecurrenceRuleWithStartDateIsDateOnly(ical->dateTimeStart->date(), event->isAllDay()))
            ical->recurrenceRules.append(r);
    // VALARM. A relative alarm counts seconds before the start: RELATED=START.
    for (const ObjectRef<> &object : event->toMany(u"alarms")) {
        if (const auto *alarm = dynamic_cast<const KMCalAlarm *>(object.get()))
            ical->alarms.append(BXEventICalWriter::displayAlarm(*alarm));
    }
    addXProperties(*ical, *event, busyText);
    m_vCalendar->events.append(ical);
}

QString KMMeetingRequest::subject() const
{
    const KMCalEvent *first = firstEvent();
    const QString title = first ? first->title() : QString();
    // Checked before the formats are looked up, since an update has no subject format.
    if (m_requestType == KMMeetingRequestTypeUpdate)
        return title;
    const Texts texts = textsFor(m_requestType, m_participationStatus);
    const QString format = KMLocalizedString(QString::fromLatin1(texts.subject));
    if (m_requestType == KMMeetingRequestTypePublish)
        return fillFormat(format, {m_exportCalendarName});
    return fillFormat(format, {title});
}

QString KMMeetingRequest::body() const
{
    QString body;
    const Texts texts = textsFor(m_requestType, m_participationStatus);
    const KMCalEvent *first = firstEvent();
    // Publishing and unanswered replies have no body text, and without a first event there is
    // nothing to fill in.
    if (!texts.body || !first)
        return body;
    const QString format = KMLocalizedString(QString::fromLatin1(texts.body));
    if (format.isEmpty())
        return body;
    const QTimeZone local = cachedDefaultTimeZone().qTimeZone();
    // An event without a date falls back to a default Date. Day and time are shown in the user's
    // zone, whose id is the fourth argument, so the reader can place the time.
    const QDateTime when = first->occurrenceDate().value_or(Date()).toQDateTime().toTimeZone(local);
    const QLocale locale;
    body += fillFormat(format, {first->title(), locale.toString(when.date(), QLocale::LongFormat),
                                locale.toString(when.time(), QLocale::ShortFormat), QString::fromUtf8(local.id())});
    body += QStringLiteral("\r\r");
    return body;
}

QStringList KMMeetingRequest::recipients() const
{
    // An export has no fixed addressee, so the mail is handed over without recipients.
    if (m_requestType == KMMeetingRequestTypePublish)
        return {};
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString &email) {
        // Keeps the first appearance and its place in the order. The comparison is exact, so two
        // spellings that differ in case both remain.
        if (!email.isEmpty() && !seen.contains(email)) {
            seen.insert(email);
            out.append(email);
        }
    };
    for (const ObjectRef<> &object : m_events) {
        const auto *event = dynamic_cast<const KMCalEvent *>(object.get());
        if (!event)
            continue;
        // An answer goes to the organizer alone; other types go to the attendees.
        if (m_requestType == KMMeetingRequestTypeReply) {
            if (const auto *organizer = dynamic_cast<const KMCalAttendee *>(event->toOne(u"organizer")))
                add(organizer->email());
            continue;
        }
        for (const ObjectRef<> &a : event->toMany(u"attendees"))
            if (const auto *attendee = dynamic_cast<const KMCalAttendee *>(a.get()))
                add(attendee->email());
    }
    return out;
}

void KMMeetingRequest::sendMeetingRequestForType(quint32 type)
{
    prepareAndSendRequestForType(type);
}

void KMMeetingRequest::prepareAndSendRequestForType(quint32 type)
{
    KMCalEvent *first = firstEvent();
    if (!first)
        return;
    // Taken from the first event, because subject and body speak of that one. An unanswered status
    // leaves the earlier value in place.
    if (type == KMMeetingRequestTypeReply)
        if (const auto status = first->participationStatus())
            if (const int partstat = partstatForStatus(*status))
                m_participationStatus = partstat;
    // Must precede the mail: it sets the request type that subject, body and recipients read, and
    // the flag tested next.
    const QString text = icsStringForType(type);
    if (type == KMMeetingRequestTypeReply && m_replyWithoutAttendee)
        KM_LOG_ERROR(QStringLiteral("[KMMeetingRequest sendMeetingRequestForType:]  A reply without the user's "
                                    "attendee is not sent."));
    else if (!text.isEmpty())
        sendEmailForVRequest(text);
    // Keeps the meeting uid the text may have made.
    if (KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(first->context()))
        if (const km::Error error = store->saveChanges(); !error.isNull())
            KM_LOG_ERROR(QStringLiteral("[KMMeetingRequest sendMeetingRequestForType:]  Could not save: %1").arg(error.toString()));
}

void KMMeetingRequest::sendEmailForVRequest(const QString &text)
{
    if (m_events.isEmpty())
        return;
    KMSyncAccountMail *account = defaultMailAccount();
    // Gives up silently without an account that can send; canSendMeetingRequest lets callers ask
    // beforehand.
    if (!account || !account->canSend())
        return;
    const QString stamp = iCalRepresentationWithAllDay(Date::now(), false, cachedDefaultTimeZone().qTimeZone(), false);
    // Puts the current time in the user's zone in place of the format's "%@".
    const QString fileName = QString(kAttachmentFileNameFormat).replace(QStringLiteral("%@"), stamp);
    // The calendar text travels as UTF-8 bytes in the attachment, and the body is passed as plain
    // text, with no Cc or Bcc recipients.
    account->sendMailWithSubjectMessageIsHTMLRecipientsCcRecipientsBccRecipientsAttachmentDataAttachmentFilename(
        subject(), body(), false, recipients(), std::nullopt, std::nullopt, text.toUtf8(), fileName);
}
