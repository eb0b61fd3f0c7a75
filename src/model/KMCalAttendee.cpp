/*
 * Turns system-calendar participants into stored attendee and organizer records, and ties those
 * records to contact cards and to sync. Both factories insert into the store's context and share
 * fillFromParticipant, which prefers a contact card and falls back to the participant's own data.
 * The organizer has to be built first, because attendeesForEKAttendees compares the people it
 * builds with it. On save a changed attendee marks its event for sync, and on deletion it leaves
 * KMDeletedItem records for its own sync records.
 */
#include "model/KMCalAttendee.h"

#include "foundation/CommonHelpers.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMSyncAccount.h"
#include "model/StoreActions.h"
#include "model/WPCopying.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;
using km::model::ContactCard;
using km::model::IContactCards;

namespace {

// A lookup error is logged and not passed on, so callers can't tell it from "no card"; cards
// returned along with an error are still used.
std::optional<ContactCard> firstCardWithEmail(const QString &email)
{
    IContactCards *cards = IContactCards::registered();
    if (!cards || email.isEmpty())
        return std::nullopt;
    QString error;
    const QList<ContactCard> found = cards->cardsWithEmail(email, &error);
    if (!error.isEmpty())
        KM_LOG_ERROR(QStringLiteral("Error fetching contact for %1: %2").arg(email, error));
    return found.isEmpty() ? std::nullopt : std::optional(found.first());
}

} // namespace

QString KMCalAttendee::participantEmailAddress(const km::syscal::EKParticipant &participant)
{
    if (!participant.emailAddress.isEmpty())
        return participant.emailAddress;
    return participant.URL.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0 ? participant.URL.path() : QString();
}

void KMCalAttendee::fillFromParticipant(const km::syscal::EKParticipant &participant, const QString &email,
                                        const QString &cardEmail, bool lookUpCard)
{
    // A card without a name is refused by copyDataFromCNContact, and the participant's data is
    // used instead. When a card is taken, address stays unset, since cards supply name, e-mail and
    // identifier only.
    if (lookUpCard)
        if (const auto card = firstCardWithEmail(email); card && copyDataFromCNContact(*card, cardEmail))
            return;
    setCommonName(participant.name);
    setAddress(participant.URL.toString(QUrl::FullyEncoded));
    setEmail(email);
}

KMCalAttendee *KMCalAttendee::kmOrganizerForEKOrganizer(const std::optional<km::syscal::EKParticipant> &organizer,
                                                        KMCalCalendarStore *store)
{
    // Checked before the insert, so a refusal leaves no half-filled organizer in the context.
    if (!organizer || !store || !isAlmanderAuthorized(false, {}))
        return nullptr;
    auto record = store->managedObjectContext()->insertAs<KMCalAttendee>(QStringLiteral("KMCalOrganizer"));
    // A card found for the organizer gives its own first address.
    record->fillFromParticipant(*organizer, participantEmailAddress(*organizer), QString(), true);
    return record.get();
}

ObjectList KMCalAttendee::attendeesForEKAttendees(const QList<km::syscal::EKParticipant> &participants,
                                                  const KMCalAttendee *organizer, KMCalCalendarStore *store)
{
    ObjectList result;
    if (!store)
        return result;
    for (const km::syscal::EKParticipant &p : participants) {
        if (p.participantType != km::syscal::EKParticipantTypePerson)
            continue;
        const QString email = participantEmailAddress(p);
        auto attendee = store->managedObjectContext()->insertAs<KMCalAttendee>(QStringLiteral("KMCalAttendee"));
        // The invited address is passed as cardEmail too, so an attendee invited at a second
        // address keeps it rather than getting the card's first one. Addresses containing
        // "facebook" skip the card lookup.
        attendee->fillFromParticipant(p, email, email, !email.contains(u"facebook"));
        // Compared after filling, because the name may have come from a card. Empty values never
        // match: two people without an address are not the same person. With a card on either side
        // the address is empty, and the name decides.
        const bool isOrganizer =
            organizer && ((!attendee->address().isEmpty() && attendee->address() == organizer->address()) ||
                          (!attendee->commonName().isEmpty() && attendee->commonName() == organizer->commonName()));
        // The record is already in the context at this point, so leaving it out of the result is
        // not enough.
        if (isOrganizer)
            store->managedObjectContext()->deleteObject(attendee.get());
        else
            result.append(attendee);
    }
    return result;
}

bool KMCalAttendee::isCurrentUser() const
{
    if (commonName().isEmpty() && email().isEmpty())
        return true;
    const QString owner =
        KMDefaultKeys::sharedGroupDefaults()->stringForKey(QStringLiteral("KMOwnerEmail")).toLower();
    // Without the empty check, a missing setting would match an attendee who has a name but no
    // e-mail.
    return !owner.isEmpty() && owner == email();
}

void KMCalAttendee::copyAttendeeDataFromAttendee(const KMCalAttendee *other)
{
    if (other && other != this)
        copyPropertiesFromObject(this, other, true);
}

bool KMCalAttendee::copyDataFromCNContact(const ContactCard &card, const QString &email)
{
    if (card.fullName.isEmpty())
        return false;
    setCommonName(card.fullName);
    setEmail(!email.isEmpty() ? email : card.emails.value(0));
    setContactIdentifier(card.identifier);
    return true;
}

std::optional<ContactCard> KMCalAttendee::resolveCNContact() const
{
    IContactCards *cards = IContactCards::registered();
    if (!cards)
        return std::nullopt;
    // An identifier that no longer finds a card falls through to the e-mail lookup.
    if (!contactIdentifier().isEmpty())
        if (auto card = cards->cardWithIdentifier(contactIdentifier(), nullptr))
            return card;
    return firstCardWithEmail(email());
}

ObjectList KMCalAttendee::syncAccountsToCreateRecordsForOnInsert() const
{
    // An attendee of a KMCalEventOccurrence, or of no event, gets no sync records; otherwise the
    // accounts are those of the event's calendar.
    const ManagedObject *event = toOne(u"event");
    if (!event || event->isKindOfEntity(u"KMCalEventOccurrence"))
        return {};
    const ManagedObject *calendar = event->toOne(u"calendar");
    return calendar ? calendar->toMany(u"syncAccounts") : ObjectList();
}

bool KMCalAttendee::shouldUpdateSyncInfoRecordsOnSave() const
{
    static const QSet<QString> ignored{QStringLiteral("contactId"), QStringLiteral("syncInfo")};
    return hasChangesNotIgnoredBySync(this, ignored);
}

void KMCalAttendee::awakeFromInsert()
{
    if (uid().isEmpty())
        setPrimitiveValue(u"uid", KMCalCalendarStoreDefaultCalendars::ObtainUIDForObject(this));
}

void KMCalAttendee::calendarStoreWillSave(KMCalCalendarStore *store)
{
    if (isDeleted())
        return;
    auto *event = dynamic_cast<KMCalCalendarItem *>(toOne(u"event"));
    const ObjectList records = event ? event->syncInfo() : ObjectList();
    // Records can only come from a non-null event, so event needs no further check below.
    if (records.isEmpty())
        return;
    ManagedObject *record = records.first().get();
    const ManagedObject *account = record->toOne(u"account");
    // The cloud account syncs attendees as records of their own.
    if (km::model::isIgnoredByStore(store, account) || (account && account->isKindOfEntity(u"KMSyncAccountCloud")))
        return;
    // An attendee saved without changes must not send its event to the server again.
    if (changedKeys().isEmpty())
        return;
    record->setValue(u"needsSync", true);
    record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    event->setDirtyForSync();
}

void KMCalAttendee::prepareForDeletion()
{
    KMCalCalendarStore *store = KMCalCalendarStore::storeReferenceForContext(context());
    // Deletions that arrive through a migration or a merged save leave no KMDeletedItem behind.
    if (KMCalCalendarStore::MigrationIsInProgress() || km::model::isMergingOtherSave(store))
        return;
    for (const ObjectRef<> &record : syncInfo()) {
        auto *account = dynamic_cast<KMSyncAccount *>(record->toOne(u"account"));
        const QString recordUid = record->value(u"uid").toString();
        // An empty uid gives a deletion nothing to refer to, so such a record is passed over.
        if (!account || recordUid.isEmpty() || km::model::isIgnoredByStore(store, account))
            continue;
        ObjectRef<> deleted = context()->insert(QStringLiteral("KMDeletedItem"));
        deleted->setToOne(u"account", account);
        deleted->setValue(u"uid", recordUid);
        deleted->setValue(u"storageUID", account->storageUIDFor(record.get()));
        // The entity name, not the class, tells attendee, organizer and delegated person apart, as
        // they share this class.
        deleted->setValue(u"objectType", entity()->name());
    }
}
