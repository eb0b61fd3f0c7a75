// A person invited to an event; the same class serves its sub-entities, the organizer of an event
// (KMCalOrganizer, not among the event's attendees) and the person a task is delegated to
// (KMCalDelegatedPerson). Attendees come from system-calendar participants, invitations, the sync
// services and the editors; the user's contact cards may fill in their names.
#pragma once

#include "model/IContactCards.h"
#include "model/KMCalCalendarStoreObject.h"
#include "model/KMUIDProtocol.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/syscalendar/EKParticipant.h"

#include <QList>
#include <optional>

class KMCalAttendee : public km::ostore::ManagedObject,
                      public KMCalCalendarStoreObject,
                      public KMUIDProtocol {
public:
    // Participation statuses, shared by every component that sets or compares one.
    enum Status : qint64 { NeedsAction = 0, Accepted = 1, Declined = 2, Tentative = 3 };

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // The organizer record for a system-calendar participant; null without one or without access
    // to the user's contacts.
    static KMCalAttendee *kmOrganizerForEKOrganizer(const std::optional<km::syscal::EKParticipant> &organizer,
                                                    KMCalCalendarStore *store);
    // New attendee records for the person participants; one that is the organizer again is dropped.
    static km::ostore::ObjectList attendeesForEKAttendees(const QList<km::syscal::EKParticipant> &participants,
                                                          const KMCalAttendee *organizer, KMCalCalendarStore *store);
    // The participant's mail address: its own, else the address of a "mailto:" URL.
    static QString participantEmailAddress(const km::syscal::EKParticipant &participant);

    QString commonName() const { return value(u"commonName").toString(); }
    void setCommonName(const QString &name) { setValue(u"commonName", name); }
    QString email() const { return value(u"email").toString(); }
    void setEmail(const QString &email) { setValue(u"email", email); }
    QString address() const { return value(u"address").toString(); }
    void setAddress(const QString &address) { setValue(u"address", address); }
    QString contactIdentifier() const { return value(u"contactIdentifier").toString(); }
    void setContactIdentifier(const QString &identifier) { setValue(u"contactIdentifier", identifier); }
    qint64 status() const { return value(u"status").toLongLong(); }
    void setStatus(qint64 status) { setValue(u"status", qlonglong(status)); }
    // Held by the object only.
    std::optional<qint64> contactId() const { return m_contactId; }
    void setContactId(std::optional<qint64> id) { m_contactId = id; }

    bool isSamePersonAs(const KMCalAttendee *other) const { return other && email() == other->email(); }
    // No name and no e-mail, or the e-mail is the owner's (the "KMOwnerEmail" setting, lowercased).
    bool isCurrentUser() const;
    void copyAttendeeDataFromAttendee(const KMCalAttendee *other);
    // Name, e-mail (the given one, else the card's first) and card identifier from a contact card;
    // a card without a name is taken as broken: it changes nothing and answers NO.
    bool copyDataFromCNContact(const km::model::ContactCard &card, const QString &email);
    // The card whose identifier the attendee holds, else the first card with its e-mail.
    std::optional<km::model::ContactCard> resolveCNContact() const;

    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { setValue(u"uid", uid); }
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override;
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;

protected:
    void awakeFromInsert() override;
    void prepareForDeletion() override;

private:
    // Fills the attendee from the first card holding `email` (with cardEmail), else from the
    // participant.
    void fillFromParticipant(const km::syscal::EKParticipant &participant, const QString &email,
                             const QString &cardEmail, bool lookUpCard);

    std::optional<qint64> m_contactId;
};
