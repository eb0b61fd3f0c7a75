/*
 * Checks how an AlmanderID is made, printed, parsed, compared and hashed. An identifier starts
 * from a text, a store object, a system calendar item or a UUID; its stringValue begins with a
 * letter for the kind, and parsing that text must give an equal identifier with the same hash.
 * Copies share one state and the text is fixed when first asked for, so the order of setters and
 * stringValue matters. Texts of the M and R kinds contain the object's URI, which a save changes.
 * DeferredAlmanderID must give the same results after its object has changed or gone.
 */
#include "SpineStoreTest.h"

#include "store/AlmanderID.h"
#include "store/AlmanderIDSet.h"

#include <QSet>

namespace spine {
namespace {

class AlmanderIDTest : public SpineStoreTest {};

// Strings that parse and print back unchanged, with what parsing must read.
TEST_F(AlmanderIDTest, StringsOfEveryStoreFreeKindRoundTrip)
{
    struct Case {
        const char *text;
        const char *type;
        std::optional<double> occurrence;
        qint64 source;
    };
    // After the kind, an E text holds type, occurrence, source type, own identifier and container
    // identifier; a C text holds type, source type, own identifier, source identifier and title.
    // The date 63113904000.000000 reads as no occurrence, while 0.000000 is a real date. "(null)"
    // fills a part without a value.
    const Case cases[] = {
        {"E:::KMCalEventEK:::63113904000.000000:::2:::ext-1:::cal-1", "KMCalEventEK", std::nullopt, 2},
        {"E:::KMCalEventEK:::0.000000:::0:::ext-2:::cal-2", "KMCalEventEK", 0.0, 0},
        {"E:::KMCalEventEK:::757382400.123456:::1:::ext-3:::cal-3", "KMCalEventEK", 757382400.123456, 1},
        {"E:::KMCalEventEK:::-31536000.500000:::5:::(null):::(null)", "KMCalEventEK", -31536000.5, 5},
        {"E:::EKCalendar:::63113904000.000000:::2:::cal-4:::src-4", "EKCalendar", std::nullopt, 2},
        {"C:::KMProjectEK:::4:::list-1:::src-1:::Groceries", "KMProjectEK", std::nullopt, 4},
        {"C:::KMCalCalendarEK:::0:::cal-5:::(null):::(null)", "KMCalCalendarEK", std::nullopt, 0},
        {"T:::NSUUID:::6F9619FF-8B86-D011-B42D-00C04FC964FF", "NSUUID", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const AlmanderID id = AlmanderID::AlmanderIDFromString(QString::fromLatin1(c.text));
        ASSERT_TRUE(id);
        EXPECT_EQ(id.objectType(), QString::fromLatin1(c.type));
        EXPECT_EQ(id.calendarSource(), c.source);
        if (c.occurrence)
            EXPECT_EQ(id.occurrenceDate(), std::optional<km::Date>(km::Date(*c.occurrence)));
        else
            EXPECT_FALSE(id.occurrenceDate());
        EXPECT_EQ(id.stringValue(), QString::fromLatin1(c.text));
        const AlmanderID again = AlmanderID::AlmanderIDFromString(id.stringValue());
        EXPECT_TRUE(again.isEqual(id));
        EXPECT_EQ(again.hash(), id.hash());
    }
}

TEST_F(AlmanderIDTest, HostileStringsAreRefusedWithoutReadingPastTheEnd)
{
    // Many rows stop short of the parts their kind needs: E:::KMCalEventEK:::0.000000:::1:::ext
    // has five where six are needed. The M rows with "(null)" for the URI have no uid to fall back
    // on, a T text needs a proper UUID, and the letter Q is refused even in the shape of a T text.
    const char *refused[] = {
        "",
        ":::",
        "R",
        "M",
        "R:::KMCalTask",
        "R:::KMCalTask:::x-coredata://A/KMCalTask/p1:::ext",
        "E:::KMCalEventEK",
        "E:::KMCalEventEK:::0.000000:::1:::ext",
        "C:::KMProjectEK:::1:::list",
        "M:::KMCalEvent",
        "M:::KMCalEvent:::(null)",
        "M:::KMCalEvent:::(null):::",
        "M:::KMCalEvent:::(null)::::::",
        "X:::something",
        "X:::UUID",
        "T:::NSUUID",
        "T:::NSUUID:::not-a-uuid",
        "Q:::NSUUID:::1",
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AlmanderID::AlmanderIDFromString(QString::fromLatin1(text))) << text;
    }
}

TEST_F(AlmanderIDTest, FormCheckTable)
{
    // The form check is looser than parsing: T:::NSUUID:::1 passes here, although a T text without
    // a proper UUID does not parse. An M text with something in the URI part passes, but with
    // "(null)" there it needs a non-empty fifth part: a::: fails and a:::uid-1 passes. Of the two
    // Z texts, the one with UUID inside its second part passes.
    const std::pair<const char *, bool> cases[] = {
        {"M", false},
        {"M:::KMCalEvent", false},
        {"M:::KMCalEvent:::x", true},
        {"M:::KMCalEvent:::(null):::a", false},
        {"M:::KMCalEvent:::(null):::a:::", false},
        {"M:::KMCalEvent:::(null):::a:::uid-1", true},
        {"Z:::nothing", false},
        {"Z:::MyUUIDThing", true},
        {"E:::x", true},
        {"T:::NSUUID:::1", true},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(AlmanderID::isValidAlmanderIDString(QString::fromLatin1(text)), valid) << text;
}

TEST_F(AlmanderIDTest, TypeNamesResolveOnlyToEntities)
{
    // An unknown type does not refuse the text, it only leaves objectType empty. The whole name
    // has to match, so KMProjectEKX fails although it starts with an entity name.
    const std::pair<const char *, const char *> cases[] = {
        {"E:::QObject:::0.000000:::0:::a:::b", ""},
        {"E:::KMCalEventEK:::0.000000:::0:::a:::b", "KMCalEventEK"},
        {"E:::../KMCalEventEK:::0.000000:::0:::a:::b", ""},
        {"C:::KMProjectEKX:::0:::a:::b:::c", ""},
    };
    for (const auto &[text, type] : cases) {
        const AlmanderID id = AlmanderID::AlmanderIDFromString(QString::fromLatin1(text));
        ASSERT_TRUE(id) << text;
        EXPECT_EQ(id.objectType(), QString::fromLatin1(type)) << text;
    }
}

TEST_F(AlmanderIDTest, NumberFieldsOutOfRangeReadAsNothing)
{
    // nan and inf are no usable dates, 1e400 overflows a double, and the run of nines exceeds the
    // qint64 maximum of 9223372036854775807. Such a field reads as no occurrence or as source 0,
    // and the identifier still parses and has a non-zero hash.
    const char *cases[] = {"E:::KMCalEventEK:::nan:::0:::a:::b", "E:::KMCalEventEK:::1e400:::0:::a:::b",
                           "E:::KMCalEventEK:::inf:::99999999999999999999999:::a:::b"};
    for (const char *text : cases) {
        const AlmanderID id = AlmanderID::AlmanderIDFromString(QString::fromLatin1(text));
        ASSERT_TRUE(id) << text;
        EXPECT_FALSE(id.occurrenceDate()) << text;
        EXPECT_EQ(id.calendarSource(), 0) << text;
        EXPECT_NE(id.hash(), 0u);
    }
}

TEST_F(AlmanderIDTest, StoreObjectsRoundTripThroughTheirURIs)
{
    ManagedObject *event = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Lunch"));
    event->setValue(u"uid", QStringLiteral("uid-1"));
    ManagedObject *noUid = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Tea"));
    // saveChanges gives something that tests false when the save went well. It comes before the
    // identifiers because it replaces the temporary object URI, and their text contains the URI.
    ASSERT_FALSE(store()->saveChanges());

    const AlmanderID id = AlmanderID::AlmanderIDFromObject(event);
    const QString text = id.stringValue();
    EXPECT_EQ(text, QStringLiteral("M:::KMCalEvent:::%1::::::uid-1").arg(event->objectID().uriString()));
    const AlmanderID parsed = AlmanderID::AlmanderIDFromString(text);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed.isEqual(id));
    EXPECT_EQ(parsed.hash(), id.hash());
    EXPECT_TRUE(parsed.isIDForObject(event));
    EXPECT_FALSE(parsed.isIDForObject(noUid));
    EXPECT_EQ(parsed.managedObjectID(), event->objectID());

    const QString noUidText = AlmanderID::AlmanderIDFromObject(noUid).stringValue();
    // Without a uid the last part is the word (null), and parsing keeps that word as the uid
    // instead of reading it as empty.
    EXPECT_TRUE(noUidText.endsWith(QStringLiteral(":::(null)")));
    EXPECT_EQ(AlmanderID::AlmanderIDFromString(noUidText).KMUID(), QStringLiteral("(null)"));

    // A URI of another store never resolves; the identifier then prints "(null)" for it.
    const AlmanderID foreign = AlmanderID::AlmanderIDFromString(
        QStringLiteral("M:::KMCalEvent:::x-coredata://0000/KMCalEvent/p1::::::u"));
    // Parsing does not need the URI to resolve, so the identifier exists. Printing builds the text
    // anew from what was resolved, and the uid survives.
    ASSERT_TRUE(foreign);
    EXPECT_TRUE(foreign.managedObjectID().isNull());
    EXPECT_EQ(foreign.stringValue(), QStringLiteral("M:::KMCalEvent:::(null)::::::u"));
}

TEST_F(AlmanderIDTest, InboxIdentifiersDifferByCalendar)
{
    ManagedObject *inbox = insert(QStringLiteral("KMInternalProject"), QStringLiteral("Inbox"));
    ManagedObject *home = insert(QStringLiteral("KMCalCalendar"), QStringLiteral("Home"));
    ManagedObject *work = insert(QStringLiteral("KMCalCalendar"), QStringLiteral("Work"));
    ASSERT_FALSE(store()->saveChanges());
    const AlmanderID onHome = AlmanderID::AlmanderIDFromProject(inbox, home);
    const AlmanderID onWork = AlmanderID::AlmanderIDFromProject(inbox, work);
    EXPECT_FALSE(onHome.isEqual(onWork));
    EXPECT_TRUE(onHome.isEqual(AlmanderID::AlmanderIDFromString(onHome.stringValue())));
    // initWithObject is given the inbox but no calendar: two such identifiers equal each other,
    // yet not the one bound to a calendar. A null calendar below gives a null identifier, not one
    // for the bare inbox.
    EXPECT_TRUE(AlmanderID::initWithObject(inbox).isEqual(AlmanderID::initWithObject(inbox)));
    EXPECT_FALSE(AlmanderID::initWithObject(inbox).isEqual(onHome));
    EXPECT_FALSE(AlmanderID::AlmanderIDFromProject(inbox, nullptr));
}

TEST_F(AlmanderIDTest, SystemEventAndItsMirrorAreEqual)
{
    // The calendar row below gets only its external identifier, so source type 2 in the expected
    // text has to come from this system calendar with the same cal-1.
    eventKit.addCalendar({QStringLiteral("cal-1"), 2, QStringLiteral("src-1"), QStringLiteral("Home")});
    ManagedObject *calendar = insert(QStringLiteral("KMCalCalendarEK"), QStringLiteral("Home"));
    calendar->setValue(u"externalIdentifier", QStringLiteral("cal-1"));
    ManagedObject *mirror = insert(QStringLiteral("KMCalEventEK"), QStringLiteral("Standup"));
    mirror->setValue(u"externalIdentifier", QStringLiteral("ev-1"));
    mirror->setValue(u"hasRecurrenceInternal", true);
    mirror->setValue(u"occurrenceDate", QVariant::fromValue(km::Date(800000000.0)));
    mirror->setToOne(u"calendar", calendar);

    // No save is needed here, since an E text holds system identifiers and no object URI.
    const AlmanderID fromMirror = AlmanderID::AlmanderIDFromObject(mirror);
    const AlmanderID fromEvent = AlmanderID::AlmanderIDFromEKEvent(
        {QStringLiteral("ev-1"), 2, QStringLiteral("cal-1"), true, km::Date(800000000.0)});
    EXPECT_EQ(fromMirror.stringValue(),
              QStringLiteral("E:::KMCalEventEK:::800000000.000000:::2:::ev-1:::cal-1"));
    EXPECT_TRUE(fromMirror.isEqual(fromEvent));
    EXPECT_EQ(fromMirror.hash(), fromEvent.hash());
    // Another occurrence is another item; a move to another calendar passes the modified test only.
    EXPECT_FALSE(fromMirror.isEqual(AlmanderID::AlmanderIDFromEKEvent(
        {QStringLiteral("ev-1"), 2, QStringLiteral("cal-1"), true, km::Date(800086400.0)})));
    const AlmanderID moved = AlmanderID::AlmanderIDFromEKEvent(
        {QStringLiteral("ev-1"), 2, QStringLiteral("cal-2"), true, km::Date(800000000.0)});
    EXPECT_FALSE(fromMirror.isEqual(moved));
    EXPECT_TRUE(fromMirror.isEqualUsingModifiedKMCalEventEKTest(moved));

    const AlmanderID calendarID = AlmanderID::AlmanderIDFromObject(calendar);
    // A calendar row gets the R kind and yet counts as a system object. Only the start is
    // compared, because the rest depends on the row's URI.
    EXPECT_TRUE(calendarID.stringValue().startsWith(QStringLiteral("R:::KMCalCalendarEK:::")));
    EXPECT_TRUE(calendarID.isIDForEKObject());
}

TEST_F(AlmanderIDTest, RemindersCarryTheirListsSourceType)
{
    eventKit.addCalendar({QStringLiteral("list-1"), 4, QStringLiteral("src-9"), QStringLiteral("Errands")});
    ManagedObject *list = insert(QStringLiteral("KMProjectEK"), QStringLiteral("Errands"));
    list->setValue(u"externalIdentifier", QStringLiteral("list-1"));
    ManagedObject *plainProject = insert(QStringLiteral("KMProject"), QStringLiteral("Plain"));
    struct Case {
        ManagedObject *project;
        qint64 source;
    };
    // Neither reminder stores a source type. The first takes 4 from the system calendar that
    // matches its list's list-1; the second sits in a project without an external identifier and
    // gets 0.
    for (const Case &c : {Case{list, 4}, Case{plainProject, 0}}) {
        ManagedObject *reminder = insert(QStringLiteral("KMCalTask"), QStringLiteral("Buy milk"));
        reminder->setValue(u"externalIdentifier", QStringLiteral("rem-1"));
        reminder->setValue(u"externalTypeInteger", 1);
        reminder->setToOne(u"project", c.project);
        ASSERT_FALSE(store()->saveChanges());
        const AlmanderID id = AlmanderID::AlmanderIDFromObject(reminder);
        EXPECT_EQ(id.stringValue(), QStringLiteral("R:::KMCalTask:::%1:::rem-1:::%2:::(null)")
                                        .arg(reminder->objectID().uriString())
                                        .arg(c.source));
        const AlmanderID parsed = AlmanderID::AlmanderIDFromString(id.stringValue());
        EXPECT_TRUE(parsed.isEqual(id));
        EXPECT_TRUE(parsed.isIDForObject(reminder));
    }
    const AlmanderID listID = AlmanderID::initWithObject(list);
    EXPECT_EQ(listID.stringValue(), QStringLiteral("C:::KMProjectEK:::4:::list-1:::src-9:::Errands"));
}

TEST_F(AlmanderIDTest, StringFormIsFixedAtFirstRequestAndCopiesShareIt)
{
    AlmanderID id = AlmanderID::AlmanderIDFromEKCalendar(
        {QStringLiteral("cal-1"), 1, QStringLiteral("src-1"), QStringLiteral("Home")});
    // This request fixes the text with cal-1 in it. The setter below changes the state both copies
    // share, so id reports cal-9 while its text stays as it was. A text that should show a new
    // value must be asked for after the setter.
    const QString first = id.stringValue();
    AlmanderID copy = id;
    copy.setSafeIdentifier(QStringLiteral("cal-9"));
    EXPECT_EQ(id.safeIdentifier(), QStringLiteral("cal-9"));
    EXPECT_EQ(id.stringValue(), first);
}

// A deferred identifier is the one AlmanderIDFromObject gave when it was set, whatever happened to
// the object since (saved under a permanent ID, a new uid, gone with the context's reset).
TEST_F(AlmanderIDTest, DeferredIdentifiersAreTheOnesOfTheirObjectWhenSet)
{
    eventKit.addCalendar({QStringLiteral("cal-1"), 2, QStringLiteral("src-1"), QStringLiteral("Home")});
    ManagedObject *systemCalendar = insert(QStringLiteral("KMCalCalendarEK"), QStringLiteral("Home"));
    systemCalendar->setValue(u"externalIdentifier", QStringLiteral("cal-1"));
    ManagedObject *mirror = insert(QStringLiteral("KMCalEventEK"), QStringLiteral("Standup"));
    mirror->setValue(u"externalIdentifier", QStringLiteral("ev-1"));
    mirror->setToOne(u"calendar", systemCalendar);
    ManagedObject *reminder = insert(QStringLiteral("KMCalTask"), QStringLiteral("Buy milk"));
    reminder->setValue(u"externalIdentifier", QStringLiteral("rem-1"));
    reminder->setValue(u"externalTypeInteger", 1);
    ManagedObject *withUid = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Lunch"));
    withUid->setValue(u"uid", QStringLiteral("uid-1"));
    const km::ostore::ObjectRef<> attendee = context()->insert(QStringLiteral("KMCalAttendee"));
    attendee->setValue(u"email", QStringLiteral("ann@example.org"));
    // Positions matter: entry 0 is checked by uid and URI at the end, and entries 1 and 2 serve
    // the replacement check. No row is saved yet.
    ManagedObject *objects[] = {
        withUid,
        insert(QStringLiteral("KMCalEvent"), QStringLiteral("Tea")),
        insert(QStringLiteral("KMCalTask"), QStringLiteral("Call")),
        insert(QStringLiteral("KMCalCalendar"), QStringLiteral("Work")),
        insert(QStringLiteral("KMProject"), QStringLiteral("Garden")),
        insert(QStringLiteral("KMInternalProject"), QStringLiteral("Inbox")),
        mirror,
        systemCalendar,
        reminder,
        attendee.get(),
    };
    struct Kept {
        DeferredAlmanderID deferred;
        QString text;
        AlmanderID now;
    };
    std::vector<Kept> kept(std::size(objects));
    for (size_t i = 0; i < kept.size(); ++i) {
        // Both identifiers are taken from the object in the same state. The text is read at once
        // because that fixes it while the URI is still temporary and the uid is still uid-1.
        kept[i].deferred.setFromObject(objects[i]);
        kept[i].now = AlmanderID::AlmanderIDFromObject(objects[i]);
        kept[i].text = kept[i].now.stringValue();
    }
    // A set identifier wins over a pending one; a null object gives a null identifier.
    DeferredAlmanderID replaced;
    replaced.setFromObject(objects[1]);
    replaced.set(kept[2].now);
    EXPECT_EQ(replaced.get().stringValue(), kept[2].text);
    DeferredAlmanderID none;
    none.setFromObject(nullptr);
    EXPECT_FALSE(none.get());
    // From here the objects move away from what was recorded: a new uid, permanent IDs, then the
    // reset. The pointers in the array are not to be used after the reset, so the check of the ID
    // stands before it.
    withUid->setValue(u"uid", QStringLiteral("uid-2"));
    ASSERT_FALSE(store()->saveChanges());
    ASSERT_FALSE(objects[0]->objectID().isTemporary());
    context()->reset();

    for (const Kept &k : kept) {
        SCOPED_TRACE(k.text.toStdString());
        // This is the first get for each entry, so it has to answer from what setFromObject
        // recorded, with the object already gone.
        const AlmanderID later = k.deferred.get();
        EXPECT_EQ(later.stringValue(), k.text);
        // A project without its calendar has none either way.
        ASSERT_EQ(later.isNull(), k.now.isNull());
        if (later.isNull())
            continue;
        EXPECT_TRUE(later.isEqual(k.now));
        EXPECT_EQ(later.hash(), k.now.hash());
        EXPECT_EQ(later.objectType(), k.now.objectType());
        EXPECT_EQ(later.KMUID(), k.now.KMUID());
        // Made once: copies of it share it (setters reach every copy).
        AlmanderID copy = later;
        copy.setTitle(QStringLiteral("changed"));
        EXPECT_EQ(k.deferred.get().title(), QStringLiteral("changed"));
    }
    // The loop compared the deferred text with this one, so these checks show that both hold the
    // state before the save: uid-1 and not uid-2, a temporary URI and not the permanent one.
    EXPECT_TRUE(kept[0].text.endsWith(QStringLiteral(":::uid-1")));
    EXPECT_TRUE(kept[0].text.contains(QStringLiteral("/t"))) << "the temporary URI of the unsaved object";

}

TEST_F(AlmanderIDTest, CodingAndPasteboardCarryTheStringForm)
{
    const AlmanderID id = AlmanderID::AlmanderIDFromUUID(QUuid::createUuid());
    const AlmanderID decoded = AlmanderID::unarchivedFromData(id.archivedData());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded.isEqual(id));
    EXPECT_FALSE(AlmanderID::unarchivedFromData(QByteArray("\xd9\xd9\xf7\xa0", 4)));

    const QVariant plist = id.pasteboardPropertyListForType(AlmanderID::kPasteboardType);
    EXPECT_TRUE(AlmanderID::initWithPasteboardPropertyList(plist, AlmanderID::kPasteboardType).isEqual(id));
    // The type is checked in both directions: an unsupported one gives an invalid QVariant when
    // writing and a null identifier when reading, even from a good property list.
    EXPECT_FALSE(id.pasteboardPropertyListForType(QStringLiteral("public.utf8-plain-text")).isValid());
    EXPECT_FALSE(AlmanderID::initWithPasteboardPropertyList(plist, QStringLiteral("public.utf8-plain-text")));
    EXPECT_EQ(AlmanderID::readableTypesForPasteboard(), QStringList{AlmanderID::kPasteboardType});
}

TEST_F(AlmanderIDTest, IdentifiersServeAsSetMembers)
{
    // a and b are parsed separately from one text, so the set can merge them only by hash and
    // equality; c differs in list-2 alone. Three go in and two stay.
    const AlmanderID a =
        AlmanderID::AlmanderIDFromString(QStringLiteral("C:::KMProjectEK:::4:::list-1:::src-1:::A"));
    const AlmanderID b =
        AlmanderID::AlmanderIDFromString(QStringLiteral("C:::KMProjectEK:::4:::list-1:::src-1:::A"));
    const AlmanderID c =
        AlmanderID::AlmanderIDFromString(QStringLiteral("C:::KMProjectEK:::4:::list-2:::src-1:::A"));
    const QSet<AlmanderID> set{a, b, c};
    EXPECT_EQ(set.size(), 2);
}

// Equal identifiers have equal hashes, whichever road makes them equal; a set keeps one of them.
TEST_F(AlmanderIDTest, EqualIdentifiersHashAlike)
{
    eventKit.addCalendar({QStringLiteral("cal-1"), 2, QStringLiteral("src-1"), QStringLiteral("Home")});
    ManagedObject *calendar = insert(QStringLiteral("KMCalCalendarEK"), QStringLiteral("Home"));
    calendar->setValue(u"externalIdentifier", QStringLiteral("cal-1"));
    ManagedObject *task = insert(QStringLiteral("KMCalTask"), QStringLiteral("Report"));
    ManagedObject *first = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Talk"));
    ManagedObject *second = insert(QStringLiteral("KMCalEvent"), QStringLiteral("Talk again"));
    ASSERT_FALSE(store()->saveChanges());

    const auto withSafe = [](AlmanderID id, const char *safe) {
        // The identifier comes in by value, but its state is shared with the caller's, so the
        // setter would change that one too. The cases therefore pass a fresh wrapper each time.
        id.setSafeIdentifier(QString::fromLatin1(safe));
        return id;
    };
    const auto wrapper = [](ManagedObject *o, const char *uid) {
        return AlmanderID::AlmanderIDWrapperForManagedObjectID(o->objectID(), QString::fromLatin1(uid));
    };
    const AlmanderID calendarID = AlmanderID::AlmanderIDFromObject(calendar);
    // The second and third roads together bind the hash. A row with a system identity equals the
    // same row without one, and two rows with ext-7 are equal although URI and uid differ, so none
    // of these three values can go into the hash of such an identifier. In the last pair even the
    // kinds differ: R from the row, C from the text.
    struct Case {
        const char *road;
        AlmanderID a, b;
    } cases[] = {
        {"object URI, stored and lazy", wrapper(task, "t-1"), AlmanderID::AlmanderIDFromString(wrapper(task, "t-1").stringValue())},
        {"object URI, one with a system identity", withSafe(wrapper(first, "e-1"), "ext-1"), wrapper(first, "e-1")},
        {"system identity of two rows", withSafe(wrapper(first, "e-1"), "ext-7"), withSafe(wrapper(second, "e-2"), "ext-7")},
        {"system calendar by its identifier",
         calendarID, AlmanderID::AlmanderIDFromString(QStringLiteral("C:::KMCalCalendarEK:::2:::%1:::src-1:::Home")
                                                          .arg(calendarID.safeIdentifier()))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        ASSERT_TRUE(c.a && c.b);
        ASSERT_TRUE(c.a.isEqual(c.b));
        EXPECT_EQ(c.a.hash(), c.b.hash());
        EXPECT_EQ(qHash(c.a), qHash(c.b));
        AlmanderIDSet set;
        EXPECT_TRUE(set.insert(c.a));
        EXPECT_FALSE(set.insert(c.b));
        EXPECT_TRUE(set.contains(c.b));
        EXPECT_EQ(set.size(), 1);
    }
    // Unequal ones stay apart in the set.
    AlmanderIDSet set;
    // first and second are of one type and may well hash alike, so the set has to tell them apart
    // by isEqual. Four rows and one UUID make five members.
    for (ManagedObject *o : {task, first, second, calendar})
        EXPECT_TRUE(set.insert(AlmanderID::AlmanderIDFromObject(o)));
    EXPECT_TRUE(set.insert(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid())));
    EXPECT_EQ(set.size(), 5);
    EXPECT_TRUE(set.contains(AlmanderID::AlmanderIDFromObject(second)));
}

} // namespace
} // namespace spine
