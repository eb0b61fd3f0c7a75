// The ATTENDEE property: a calendar address and the parameters of the attendee's part.
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

#include <QUrl>

// Holds the enumerated parameters as plain ints with libical's enum values, plus 0 for "not set".
// The setters do not check the range, so callers must pass constants of the matching libical enum.
class ICAttendee : public ICProperty {
public:
    // Leaves the four enumerated fields at 0, so an attendee made this way is written without
    // CUTYPE, ROLE, PARTSTAT and RSVP until they are set. The constructor below fills in all four.
    ICAttendee() = default;
    // INDIVIDUAL, REQ-PARTICIPANT, NEEDS-ACTION, RSVP FALSE.
    explicit ICAttendee(const QString &emailAddress);

    // Reads p without taking ownership of it; null gives null.
    static std::shared_ptr<ICAttendee> attendeeWithProperty(icalproperty *p);
    ic::PropertyPtr newIcalproperty() const override;

    const QString &emailAddress() const { return m_emailAddress; }
    void setEmailAddress(const QString &e) { m_emailAddress = e; }
    int calendarUserType() const { return m_calendarUserType; }
    void setCalendarUserType(int v) { m_calendarUserType = v; }
    const QString &member() const { return m_member; }
    void setMember(const QString &m) { m_member = m; }
    int participationRole() const { return m_participationRole; }
    void setParticipationRole(int v) { m_participationRole = v; }
    int participationStatus() const { return m_participationStatus; }
    void setParticipationStatus(int v) { m_participationStatus = v; }
    int rsvp() const { return m_rsvp; }
    void setRsvp(int v) { m_rsvp = v; }
    const QString &delegatedTo() const { return m_delegatedTo; }
    void setDelegatedTo(const QString &v) { m_delegatedTo = v; }
    const QString &delegatedFrom() const { return m_delegatedFrom; }
    void setDelegatedFrom(const QString &v) { m_delegatedFrom = v; }
    const QString &sentBy() const { return m_sentBy; }
    void setSentBy(const QString &v) { m_sentBy = v; }
    const QString &commonName() const { return m_commonName; }
    void setCommonName(const QString &v) { m_commonName = v; }
    const QUrl &directoryEntryReference() const { return m_dir; }
    void setDirectoryEntryReference(const QUrl &u) { m_dir = u; }
    const QString &language() const { return m_language; }
    void setLanguage(const QString &v) { m_language = v; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }

protected:
    bool writeText(QByteArray &out) const override;

private:
    // The address written: the email address with "MAILTO:" put in front where it has none.
    QString calendarAddress() const;

    // Kept as it was read or set, with or without "mailto:". Code that compares addresses has to
    // expect both forms.
    QString m_emailAddress;
    // The member initialisers matter: 0 is what the writers test to leave a parameter out.
    int m_calendarUserType = 0;
    QString m_member;
    int m_participationRole = 0;
    int m_participationStatus = 0;
    int m_rsvp = 0;
    QString m_delegatedTo;
    QString m_delegatedFrom;
    QString m_sentBy;
    QString m_commonName;
    // Written as DIR only while isValid() holds, so a default-constructed QUrl means there is no
    // directory entry.
    QUrl m_dir;
    QString m_language;
    // Parameters that have no field of their own, kept so that they survive reading and writing.
    ICXParameterList m_xParameters;
};

using ICAttendeePtr = std::shared_ptr<ICAttendee>;
