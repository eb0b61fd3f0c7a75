// Snapshot of one attendee or the organizer of an event.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "intermediary/LVAttendeeProtocol.h"
#include "model/IContactCards.h"
#include "platform/syscalendar/EKParticipant.h"

#include <optional>

class BXAttendee : public BXIntermediaryObject, public LVAttendeeProtocol {
    BX_SNAPSHOT_CLASS(BXAttendee)
public:
    static std::shared_ptr<BXAttendee> initWithKMCalAttendee(ManagedObject *attendee)
    {
        return initWithManagedObject<BXAttendee>(attendee);
    }
    // A fresh attendee (not inserted).
    static std::shared_ptr<BXAttendee> initWithName(const QString &name, const QString &address, const QString &email,
                                                    bool isRequired, quint64 status);

    // A person participant: filled from the first contact card with its address (unless the
    // address is a "facebook" one), else from the participant. Other participants stay empty.
    static std::shared_ptr<BXAttendee> initWithEKObject(const km::syscal::EKParticipant &participant);

    QString CoreDataClass() const override { return QStringLiteral("KMCalAttendee"); }
    const BXPropertyTable &properties() const override;
    QString specificCoreDataClass() const override
    {
        return m_isOrganizer ? QStringLiteral("KMCalOrganizer") : QStringLiteral("KMCalAttendee");
    }

    QString address() const override { return m_address; }
    void setAddress(const QString &v) override { m_address = v; }
    QString commonName() const override { return m_commonName; }
    void setCommonName(const QString &v) override { m_commonName = v; }
    QString email() const override { return m_email; }
    void setEmail(const QString &v) override { m_email = v; }
    QString contactIdentifier() const override { return m_contactIdentifier; }
    void setContactIdentifier(const QString &v) override { m_contactIdentifier = v; }
    bool isRequired() const { return m_isRequired; }
    void setIsRequired(bool on) { m_isRequired = on; }
    bool isResource() const { return m_isResource; }
    void setIsResource(bool on) { m_isResource = on; }
    bool isOrganizer() const { return m_isOrganizer; }
    void setIsOrganizer(bool on) { m_isOrganizer = on; }
    quint64 status() const { return m_status; }
    void setStatus(quint64 v) { m_status = v; }
    // The event snapshot the attendee belongs to (not owned, not archived).
    std::shared_ptr<BXIntermediaryObject> event() const { return m_event.lock(); }
    void setEvent(const std::shared_ptr<BXIntermediaryObject> &event) { m_event = event; }

    // The attendee's e-mail is the owner's ("KMOwnerEmail"), compared without regard to case. An
    // attendee without name and e-mail is nobody in particular, so not the user.
    bool isCurrentUser() const;
    void copyDataFromCNContact(const km::model::ContactCard &card, const QString &email);
    std::optional<km::model::ContactCard> resolveCNContact() const;

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    QString m_address;
    QString m_commonName;
    QString m_email;
    bool m_isRequired = false;
    bool m_isResource = false;
    bool m_isOrganizer = false;
    quint64 m_status = 0;
    QString m_contactIdentifier;
    std::weak_ptr<BXIntermediaryObject> m_event;
};
