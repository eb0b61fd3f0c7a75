// Attendees: made from the participants of a system-calendar event read from an .ics fixture, the
// current-user test, and their sync and deletion hooks.
#include "ItemStoreTest.h"

#include "BuildConfig.h"

#include "foundation/CommonHelpers.h"
#include "model/KMCalAttendee.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/syscalendar/EKEventStore.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/FakeSyncAccount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace km::model::test {
namespace {

using km::model::ContactCard;

// Holds contact cards in memory for the code under test and keeps a log of the addresses it is
// asked for, so a test can prove not only what was found but also that a lookup never took place.
class FakeContactCards : public km::model::IContactCards {
public:
    std::optional<ContactCard> cardWithIdentifier(const QString &identifier, QString *) override
    {
        // A linear search in which the first card with the identifier wins; an unknown identifier
        // gives nullopt and leaves the error string untouched.
        for (const ContactCard &c : cards)
            if (c.identifier == identifier)
                return c;
        return std::nullopt;
    }
    QList<ContactCard> cardsWithEmail(const QString &email, QString *) override
    {
        // Logged before the search, so an address without a card is recorded as well.
        lookedUp << email;
        QList<ContactCard> found;
        // Addresses match whatever their case, and a card is added once for each of its addresses
        // that matches.
        for (const ContactCard &c : cards)
            for (const QString &e : c.emails)
                if (e.compare(email, Qt::CaseInsensitive) == 0)
                    found << c;
        return found;
    }
    QList<ContactCard> cards;
    QStringList lookedUp;
};

class AttendeeTest : public ItemStoreTest {
protected:
    void SetUp() override
    {
        ItemStoreTest::SetUp();
        // The registry gets a plain pointer to a member of this fixture, so TearDown has to take
        // it back before the fixture is destroyed.
        km::model::IContactCards::setRegistered(&contacts);
        setAccess(true);
        const QString root = folders.path();
        // The lambda keeps its own copy of the path, so it does not depend on the local variable
        // that ends with SetUp.
        km::syscal::setFolderConfigurationProvider([root] {
            return QVariantList{QVariantMap{{QStringLiteral("path"), root}, {QStringLiteral("kind"), 0}}};
        });
        // QFile::copy does not create directories, so the folder must exist first. The copy's
        // result is not checked here; a missing fixture shows up as a null event, which the tests
        // assert on before they use it.
        QDir().mkpath(root + QStringLiteral("/Work"));
        QFile::copy(QStringLiteral(ALMANDER_SOURCE_DIR "/tests/model/data/invitation.ics"),
                    root + QStringLiteral("/Work/invitation.ics"));
    }
    void TearDown() override
    {
        // These three hooks live outside the fixture, so each is cleared here to keep later tests
        // from seeing this one's folder, cards or access answer.
        km::syscal::setFolderConfigurationProvider({});
        km::model::IContactCards::setRegistered(nullptr);
        km::setContactsAccess({});
        ItemStoreTest::TearDown();
    }
    static void setAccess(bool granted)
    {
        // Only the first callback is supplied and it gives a fixed answer; calling this again
        // replaces it, which lets one test switch access off halfway.
        km::setContactsAccess({[granted] { return granted; }, {}});
    }
    km::syscal::EKEventPtr invitation()
    {
        // The identifier is the fixture's file name without its suffix. The result is null when
        // there is no such item or it is not an event, and the shared pointer keeps the event
        // alive after the local store is gone.
        km::syscal::EKEventStore systemStore;
        return std::dynamic_pointer_cast<km::syscal::EKEvent>(
            systemStore.calendarItemWithIdentifier(QStringLiteral("invitation")));
    }
    static QStringList names(const ObjectList &attendees)
    {
        // Joins name and address as "name/email", so a single list comparison checks both fields
        // and the order.
        QStringList out;
        for (const ObjectRef<> &a : attendees)
            out << a.as<KMCalAttendee>()->commonName() + QLatin1Char('/') + a.as<KMCalAttendee>()->email();
        return out;
    }
    ObjectRef<KMCalAttendee> attendee(const QString &name, const QString &email, ManagedObject *event = nullptr)
    {
        auto a = ctx()->insertAs<KMCalAttendee>(QStringLiteral("KMCalAttendee"));
        a->setCommonName(name);
        a->setEmail(email);
        // With the default null event the attendee stays unattached, which is enough for tests
        // that look only at its own fields.
        a->setToOne(u"event", event);
        return a;
    }

    FakeContactCards contacts;
    QTemporaryDir folders;
};

TEST_F(AttendeeTest, ParticipantsBecomeAttendeesWithoutTheOrganizer)
{
    // Both participants have a matching card whose name differs from the one in the event, so the
    // resulting name tells which source was used.
    contacts.cards = {{QStringLiteral("card-carla"), QStringLiteral("Carla Card-Holder"), {QStringLiteral("carla@example.org")}},
                      {QStringLiteral("card-fred"), QStringLiteral("Fred from Cards"), {QStringLiteral("fred@facebook.example")}}};
    const km::syscal::EKEventPtr event = invitation();
    ASSERT_TRUE(event);

    // The organizer has to be made first, because the attendee conversion below takes it in order
    // to drop the participant who is the same person.
    KMCalAttendee *organizer = KMCalAttendee::kmOrganizerForEKOrganizer(event->organizer(), store());
    ASSERT_TRUE(organizer);
    EXPECT_TRUE(organizer->isKindOfEntity(u"KMCalOrganizer"));
    EXPECT_EQ(organizer->commonName(), QStringLiteral("Olga Organizer"));
    EXPECT_EQ(organizer->address(), QStringLiteral("mailto:olga@example.org"));

    const ObjectList attendees = KMCalAttendee::attendeesForEKAttendees(event->attendees(), organizer, store());
    // Carla takes the name on her card, while Fred keeps the event's name although a card with his
    // address exists.
    EXPECT_EQ(names(attendees), (QStringList{QStringLiteral("Owen Owner/owen.owner@example.org"),
                                             QStringLiteral("Carla Card-Holder/carla@example.org"),
                                             QStringLiteral("Fred Friend/fred@facebook.example")}));
    EXPECT_EQ(attendees.at(1).as<KMCalAttendee>()->contactIdentifier(), QStringLiteral("card-carla"));
    // Fred's address must be passed over before the cards are asked, not merely have its result
    // ignored.
    EXPECT_FALSE(contacts.lookedUp.contains(QStringLiteral("fred@facebook.example")));
    // The organizer's duplicate is gone from the store too.
    save();
    // The four are the organizer and the three attendees listed above; a leftover duplicate would
    // make five.
    EXPECT_EQ(ctx()->fetch(km::ostore::FetchRequest(QStringLiteral("KMCalAttendee"))).size(), 4);

    // Without access to the contacts there is no organizer record.
    setAccess(false);
    EXPECT_EQ(KMCalAttendee::kmOrganizerForEKOrganizer(event->organizer(), store()), nullptr);
}

TEST_F(AttendeeTest, ABrokenCardLeavesTheParticipantsOwnValues)
{
    // The address matches but the card has no name, so neither the name nor the identifier may be
    // taken from it.
    contacts.cards = {{QStringLiteral("card-odd"), QString(), {QStringLiteral("carla@example.org")}}};
    const km::syscal::EKEventPtr event = invitation();
    ASSERT_TRUE(event);
    const ObjectList attendees = KMCalAttendee::attendeesForEKAttendees(event->attendees(), nullptr, store());
    // Without an organizer nobody is dropped, so there are four attendees instead of three and
    // Carla moves from index 1 to index 2.
    ASSERT_EQ(attendees.size(), 4);
    EXPECT_EQ(names({attendees.at(2)}), QStringList{QStringLiteral("Carla Card/carla@example.org")});
    EXPECT_EQ(attendees.at(2).as<KMCalAttendee>()->contactIdentifier(), QString());
}

TEST_F(AttendeeTest, CurrentUserFollowsTheLowercasedOwnerAddress)
{
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral("Owen.Owner@Example.org"),
                                                          QStringLiteral("KMOwnerEmail"));
    struct Case {
        const char *name, *email;
        bool current;
    } cases[] = {
        {"", "", true},
        {"Owen", "owen.owner@example.org", true},
        {"Owen", "Owen.Owner@Example.org", false},
        {"Ann", "ann@example.org", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(attendee(QString::fromLatin1(c.name), QString::fromLatin1(c.email))->isCurrentUser(), c.current)
            << c.email;
    // With no owner address set, an attendee who has no address either must not pass as the
    // current user just because both are empty.
    KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QString(), QStringLiteral("KMOwnerEmail"));
    EXPECT_FALSE(attendee(QStringLiteral("Owen"), QString())->isCurrentUser());
}

TEST_F(AttendeeTest, EditsMarkTheEventsRecordExceptForTheCloudAccount)
{
    // Runs the same edits against an ordinary account and the cloud account; each pass makes its
    // own event, record and attendee.
    for (const char *entity : {"KMSyncAccountGoogleCalendar", "KMSyncAccountCloud"}) {
        ObjectRef<> account = ctx()->insert(QString::fromLatin1(entity));
        ObjectRef<KMCalEvent> e = event(kNow + 86400);
        ObjectRef<> record = syncRecord(e.get(), account.get(), QStringLiteral("remote"));
        ObjectRef<KMCalAttendee> a = attendee(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), e.get());
        save();
        // The first save may itself mark the record, so the flag is cleared and saved to make sure
        // that only the edits below can set it.
        record->setValue(u"needsSync", false);
        save();
        // The contact number is a local detail: changing it must leave the record alone for both
        // accounts.
        a->setContactId(42);
        save();
        EXPECT_FALSE(record->value(u"needsSync").toBool()) << entity;
        a->setValue(u"status", qlonglong(KMCalAttendee::Accepted));
        save();
        // The attendee's status change reaches the record of its event: the expected flag is true
        // for the Google account and false for the cloud account.
        EXPECT_EQ(record->value(u"needsSync").toBool(), QByteArray(entity) != "KMSyncAccountCloud") << entity;
    }
}

TEST_F(AttendeeTest, DeletionWritesRecordsForAccountsTheStoreDoesNotIgnore)
{
    ObjectRef<> kept = account(QStringLiteral("kept-storage")), ignored = account(QStringLiteral("ignored-storage"));
    ObjectRef<KMCalAttendee> a = attendee(QStringLiteral("Ann"), QStringLiteral("ann@example.org"), event(kNow).get());
    // The attendee has a record in each account, so only the ignore set can decide which of them
    // leaves a trace.
    syncRecord(a.get(), kept.get(), QStringLiteral("att-1"));
    syncRecord(a.get(), ignored.get(), QStringLiteral("att-2"));
    // Saved before the ignore set is built, because an unsaved object has only a temporary ID.
    save();
    store()->setSyncAccountsToIgnoreObjectIds(QSet<km::ostore::ObjectID>{ignored->objectID()});
    ctx()->deleteObject(a.get());
    // The ignore set must be in place during this save, which is where the deletion is written
    // down; it is lifted again right after.
    save();
    store()->setSyncAccountsToIgnoreObjectIds(std::nullopt);
    // Each entry reads entity, remote identifier, account storage; att-2 is absent because its
    // account was ignored.
    EXPECT_EQ(deletedItems(), QStringList{QStringLiteral("KMCalAttendee att-1 kept-storage")});
}

} // namespace
} // namespace km::model::test
