/*
 * Carries attendee data between a snapshot and its three counterparts: a system participant, a
 * store object and a keyed archive. For a person, initWithEKObject first asks BXAttendeeUtility
 * for a contact card matching the e-mail and falls back to the participant's own values. The store
 * pair and the archive pair each list the fields by hand, so a new field has to be added to both
 * pairs and, where it should be reachable by name, to properties().
 */
#include "intermediary/BXAttendee.h"

#include "intermediary/BXAttendeeUtility.h"
#include "model/KMCalAttendee.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

// The resource and organizer flags stay false and the contact identifier stays empty; a caller
// that needs them sets them afterwards.
std::shared_ptr<BXAttendee> BXAttendee::initWithName(const QString &name, const QString &address, const QString &email,
                                                     bool isRequired, quint64 status)
{
    auto a = init<BXAttendee>();
    a->m_commonName = name;
    a->m_address = address;
    a->m_email = email;
    a->m_isRequired = isRequired;
    a->m_status = status;
    return a;
}

std::shared_ptr<BXAttendee> BXAttendee::initWithEKObject(const km::syscal::EKParticipant &participant)
{
    auto a = std::make_shared<BXAttendee>();
    // Marked before the type check, so a participant that is not a person is still recognised as
    // coming from the system calendar.
    a->setIsEventKitObject(true);
    if (participant.participantType != km::syscal::EKParticipantTypePerson)
        return a;
    const QString email = KMCalAttendee::participantEmailAddress(participant);
    // The match is case-sensitive and looks anywhere in the address, before or after the at sign.
    if (!email.contains(QLatin1String("facebook"))) {
        // Has to be set before the lookup, because resolveCNContact takes no argument and reads
        // the e-mail from this object.
        a->m_email = email;
        if (const std::optional<km::model::ContactCard> card = a->resolveCNContact()) {
            a->copyDataFromCNContact(*card, email);
            return a;
        }
    }
    // Reached when the address was excluded from the lookup or no card was found. In the first
    // case m_email is still empty here, so it is assigned below for both.
    a->m_commonName = participant.name;
    a->m_address = participant.URL.toString();
    a->m_email = email;
    return a;
}

bool BXAttendee::isCurrentUser() const
{
    if (m_commonName.isEmpty() && m_email.isEmpty())
        return false;
    const QString owner = KMDefaultKeys::sharedGroupDefaults()->stringForKey(QStringLiteral("KMOwnerEmail"));
    // Two empty strings compare as equal, so the emptiness tests keep an attendee without an
    // e-mail from matching an owner that is not set.
    return !owner.isEmpty() && !m_email.isEmpty() && owner.compare(m_email, Qt::CaseInsensitive) == 0;
}

void BXAttendee::copyDataFromCNContact(const km::model::ContactCard &card, const QString &email)
{
    BXAttendeeUtility::copyDataFromCNContact(card, email, *this);
}

std::optional<km::model::ContactCard> BXAttendee::resolveCNContact() const
{
    return BXAttendeeUtility::resolveCNontactInItem(*this);
}

void BXAttendee::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    // The cast gives null for a null pointer as well as for another entity, and the snapshot then
    // keeps its present values.
    auto *attendee = dynamic_cast<KMCalAttendee *>(object);
    if (!attendee)
        return;
    m_address = attendee->address();
    m_commonName = attendee->commonName();
    m_contactIdentifier = attendee->contactIdentifier();
    m_email = attendee->email();
    m_isRequired = attendee->value(u"isRequired").toBool();
    m_isResource = attendee->value(u"isResource").toBool();
    m_status = quint64(attendee->status());
    // Derived from the entity, not from a stored attribute. That is why
    // _applyValuesToManagedObject has no line for it: specificCoreDataClass turns the flag back
    // into an entity name.
    m_isOrganizer = attendee->isKindOfEntity(u"KMCalOrganizer");
}

void BXAttendee::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    auto *attendee = dynamic_cast<KMCalAttendee *>(object);
    if (!attendee)
        return;
    attendee->setAddress(m_address);
    attendee->setCommonName(m_commonName);
    attendee->setContactIdentifier(m_contactIdentifier);
    attendee->setEmail(m_email);
    attendee->setValue(u"isRequired", m_isRequired);
    attendee->setValue(u"isResource", m_isResource);
    attendee->setStatus(qint64(m_status));
}

void BXAttendee::encodeWithCoder(km::KeyedArchiver &coder) const
{
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_address, QStringLiteral("address"));
    coder.encodeString(m_commonName, QStringLiteral("commonName"));
    coder.encodeString(m_email, QStringLiteral("email"));
    coder.encodeString(m_contactIdentifier, QStringLiteral("contactIdentifier"));
    coder.encodeBool(m_isRequired, QStringLiteral("isRequired"));
    coder.encodeBool(m_isResource, QStringLiteral("isResource"));
    coder.encodeBool(m_isOrganizer, QStringLiteral("isOrganizer"));
    // Stored as a signed number with the same bits: 18446744073709551615 is written as -1, and the
    // cast in initWithCoder restores it.
    coder.encodeInt64(qint64(m_status), QStringLiteral("status"));
}

bool BXAttendee::initWithCoder(km::KeyedUnarchiver &coder)
{
    // When the base part fails, the fields of this class are left untouched. The keys below must
    // match those in encodeWithCoder letter for letter.
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_address = coder.decodeString(QStringLiteral("address"));
    m_commonName = coder.decodeString(QStringLiteral("commonName"));
    m_email = coder.decodeString(QStringLiteral("email"));
    m_contactIdentifier = coder.decodeString(QStringLiteral("contactIdentifier"));
    m_isRequired = coder.decodeBool(QStringLiteral("isRequired"));
    m_isResource = coder.decodeBool(QStringLiteral("isResource"));
    m_isOrganizer = coder.decodeBool(QStringLiteral("isOrganizer"));
    m_status = quint64(coder.decodeInt64(QStringLiteral("status")));
    return true;
}

const BXPropertyTable &BXAttendee::properties() const
{
    using T = BXAttendee;
    // Built once, on the first call, with the inherited entries in front. isCurrentUser has a
    // getter alone, since it is computed on demand.
    static const BXPropertyTable table = BXIntermediaryObject::properties() + BXPropertyTable{
        bxProperty<QString, T>("address", &T::address, &T::setAddress),
        bxProperty<QString, T>("commonName", &T::commonName, &T::setCommonName),
        bxProperty<QString, T>("email", &T::email, &T::setEmail),
        bxProperty<QString, T>("contactIdentifier", &T::contactIdentifier, &T::setContactIdentifier),
        bxProperty<bool, T>("isRequired", &T::isRequired, &T::setIsRequired),
        bxProperty<bool, T>("isResource", &T::isResource, &T::setIsResource),
        bxProperty<bool, T>("isOrganizer", &T::isOrganizer, &T::setIsOrganizer),
        bxProperty<quint64, T>("status", &T::status, &T::setStatus),
        bxProperty<T>("isCurrentUser", &T::isCurrentUser),
    };
    return table;
}
