// iTIP messages of store events: the iCalendar text with its METHOD (REQUEST, CANCEL, PUBLISH,
// REPLY), mailed as an attachment through the default mail account. Main thread.
#pragma once

#include "platform/base/Date.h"
#include "icalendar/ICCalendar.h"
#include "platform/objectstore/ManagedObject.h"

#include <QMap>
#include <QStringList>
#include <QTimeZone>
#include <memory>

class KMCalEvent;

enum KMMeetingRequestType : quint32 {
    KMMeetingRequestTypeInvitation = 0,
    KMMeetingRequestTypeCancellation = 1,
    KMMeetingRequestTypeUpdate = 2,
    KMMeetingRequestTypePublish = 3,
    KMMeetingRequestTypeReply = 4,
};

class KMMeetingRequest {
public:
    static inline const QString kAttachmentFileNameFormat = QStringLiteral("iCal-%@.ics");

    // A new request; the newest one is also held process-wide until the next is made.
    static std::shared_ptr<KMMeetingRequest> meetingRequester();
    static std::shared_ptr<KMMeetingRequest> currentRequestForTesting();

    const km::ostore::ObjectList &events() const { return m_events; }
    void setEvents(const km::ostore::ObjectList &events) { m_events = events; }
    const QString &exportCalendarName() const { return m_exportCalendarName; }
    void setExportCalendarName(const QString &name) { m_exportCalendarName = name; }
    // libical's ICAL_PARTSTAT_* of a reply; 0 none.
    qint32 participationStatus() const { return m_participationStatus; }
    void setParticipationStatus(qint32 status) { m_participationStatus = status; }
    quint32 requestType() const { return m_requestType; }
    const ICCalendarPtr &vCalendar() const { return m_vCalendar; }

    // A default mail account exists and can send.
    static bool canSendMeetingRequest();
    static bool canReplyToMeetingRequest(const KMCalEvent *event);

    // The calendar text of the events for the type; empty when there is nothing to write.
    QString icsStringForType(quint32 type);
    // Builds, mails and saves the first event's store (also when no mail goes out).
    void sendMeetingRequestForType(quint32 type);

    QString subject() const;
    QString body() const;
    QStringList recipients() const;
    // Zones that get a VTIMEZONE, each with the earliest date recorded for it.
    QList<QTimeZone> timeZonesToSend() const;
    std::optional<km::Date> startDateForTimeZone(const QTimeZone &zone) const;
    void addTimeZone(const QTimeZone &zone, std::optional<km::Date> startDate);

private:
    KMMeetingRequest() = default;
    void prepareAndSendRequestForType(quint32 type);
    void sendEmailForVRequest(const QString &text);
    void addEvent(KMCalEvent *event);
    KMCalEvent *firstEvent() const;

    km::ostore::ObjectList m_events;
    QString m_exportCalendarName;
    qint32 m_participationStatus = 0;
    quint32 m_requestType = 0;
    ICCalendarPtr m_vCalendar;
    struct RecordedZone {
        QTimeZone zone;
        km::Date start;
    };
    QMap<QByteArray, RecordedZone> m_timeZones;
    // A reply built without the user's own attendee: not sent.
    bool m_replyWithoutAttendee = false;
};
