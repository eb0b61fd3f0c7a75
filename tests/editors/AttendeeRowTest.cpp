/*
 * Checks the small value rows that carry an attendee's name and identifier for editing, whether
 * built from snapshots or from stored objects. A row is a copy: it outlives the store it was read
 * from, and edits to it do not reach the stored attendee. The batch call only saves changes
 * already pending in the default store. The fixture saves an event first, so that a thread's store
 * can find it by its identifier.
 */
#include "editors/AttendeeRow.h"

#include "intermediary/BXAttendee.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds events through the store's own insertion, so the tests work on real managed objects with
// identifiers.
class AttendeeRowTest : public km::test::StoreTest {
protected:
    km::ostore::ManagedObject *insert(const QString &entity)
    {
        return KMCalCalendarStoreLookups::insertNewObjectOfType(store(), entity);
    }
    // A saved event with attendees of these names (null: none) and an organizer.
    km::ostore::ManagedObject *savedEvent(const QStringList &names)
    {
        auto *event = insert(u"KMCalEvent"_s);
        event->setValue(u"title", u"Planning"_s);
        for (const QString &name : names) {
            auto *attendee = static_cast<KMCalAttendee *>(insert(u"KMCalAttendee"_s));
            attendee->setCommonName(name);
            // A null name needs an address of its own, since lowering it would leave nothing
            // before the at sign.
            attendee->setEmail(name.isNull() ? u"nobody@example.org"_s : name.toLower() + u"@example.org"_s);
            event->addToMany(u"attendees", attendee);
        }
        // The organizer hangs on a separate relationship, so it must not appear among the rows
        // made from the attendees.
        auto *organizer = static_cast<KMCalAttendee *>(insert(u"KMCalOrganizer"_s));
        organizer->setCommonName(u"Olga"_s);
        event->setToOne(u"organizer", organizer);
        // A null result means the save succeeded.
        EXPECT_TRUE(store()->saveChanges().isNull());
        return event;
    }
    static QStringList names(const QList<AttendeeRow> &rows)
    {
        QStringList out;
        for (const AttendeeRow &row : rows)
            out << row.name;
        return out;
    }
};

TEST_F(AttendeeRowTest, RowsFromSnapshotsInOrder)
{
    // The null entry gives no row, so row 2 belongs to attendee 3. The attendee without a name
    // does keep its row.
    const QList<std::shared_ptr<BXAttendee>> attendees{
        BXAttendee::initWithName(u"Anna"_s, u"mailto:anna@example.org"_s, u"anna@example.org"_s, true, 0),
        nullptr,
        BXAttendee::initWithName(QString(), QString(), u"x@example.org"_s, false, 1),
        BXAttendee::initWithName(u"Bert"_s, QString(), u"bert@example.org"_s, false, 2),
    };
    const QList<AttendeeRow> rows = AttendeeRow::attendeeRowsWithAttendees(attendees);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(names(rows), (QStringList{u"Anna"_s, QString(), u"Bert"_s}));
    // A null QString compares equal to an empty one, so the list comparison above cannot prove
    // that the name stayed null.
    EXPECT_TRUE(rows[1].name.isNull());
    EXPECT_TRUE(rows[0].almanderID.isEqual(attendees[0]->almanderID()));
    EXPECT_TRUE(rows[2].almanderID.isEqual(attendees[3]->almanderID()));
    EXPECT_FALSE(rows[0].almanderID.isEqual(rows[2].almanderID));
    EXPECT_TRUE(AttendeeRow::attendeeRowsWithAttendees({}).isEmpty());
}

// Built on a fetch thread's store, as the focus list does, and read once that store is gone.
TEST_F(AttendeeRowTest, RowsFromStoreAttendeesOnAThreadStore)
{
    const km::ostore::ObjectID eventID = savedEvent({u"Carla"_s, QString(), u"Dora"_s})->objectID();
    QList<AttendeeRow> rows;
    QList<km::ostore::ObjectID> attendeeIDs;
    // The call waits for the block, so filling the locals by reference is sound. Only rows and
    // identifiers leave the block, while the objects belong to the thread's store.
    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        auto *event = threadStore->objectWithID(eventID);
        // A fatal assertion inside the lambda only leaves the lambda. The size check after the
        // block is what ends the test in that case.
        ASSERT_TRUE(event);
        for (const km::ostore::ObjectRef<> &a : event->toMany(u"attendees")) {
            rows << AttendeeRow::attendeeRowWithAttendee(*a.as<KMCalAttendee>());
            attendeeIDs << a->objectID();
        }
    });
    ASSERT_EQ(rows.size(), 3);
    QStringList sorted = names(rows);
    // The order of the to-many relationship is not relied on, so the names are sorted, with the
    // null one first.
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{QString(), u"Carla"_s, u"Dora"_s}));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The attendee is looked up again in the main store, because an identifier taken on the
        // thread must name the same object there. Both lists were filled in one loop and share
        // their indexes.
        auto *onMain = store()->objectWithID(attendeeIDs[i]);
        ASSERT_TRUE(onMain);
        EXPECT_TRUE(rows[i].almanderID.isIDForObject(onMain))
            << rows[i].almanderID.stringValue().toStdString();
        EXPECT_EQ(rows[i].almanderID.stringValue(), AlmanderID::AlmanderIDFromObject(onMain).stringValue());
        EXPECT_EQ(rows[i].name, static_cast<KMCalAttendee *>(onMain)->commonName());
    }
}

TEST_F(AttendeeRowTest, EditsStayInTheRowAndABatchOnlySaves)
{
    auto *event = savedEvent({u"Emil"_s});
    auto *stored = static_cast<KMCalAttendee *>(event->toMany(u"attendees").first().get());
    QList<AttendeeRow> rows{AttendeeRow::attendeeRowWithAttendee(*stored)};
    // A copy taken before the edits, to show that the refused ones leave the identifier alone.
    const AlmanderID original = rows[0].almanderID;

    EXPECT_TRUE(rows[0].setValueForKeyPath(u"name"_s, u"Emilia"_s));
    EXPECT_EQ(rows[0].name, u"Emilia"_s);
    // Unknown keys and values of another kind are refused and change nothing.
    EXPECT_FALSE(rows[0].setValueForKeyPath(u"email"_s, u"e@example.org"_s));
    // A number could be converted to text, yet it is refused: the value must already be of the
    // right kind.
    EXPECT_FALSE(rows[0].setValueForKeyPath(u"name"_s, 42));
    EXPECT_FALSE(rows[0].setValueForKeyPath(u"almanderID"_s, u"M:::KMCalAttendee"_s));
    EXPECT_EQ(rows[0].name, u"Emilia"_s);
    EXPECT_TRUE(rows[0].almanderID.isEqual(original));
    // Nothing is pending after the edits, so the row writes nothing through to the store.
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());

    // The batch saves what else is pending in the default store, and writes no row.
    event->setValue(u"title", u"Review"_s);
    EXPECT_TRUE(AttendeeRow::batchUpdateDatabaseWithCurrentValuesInAttendeeRows(rows).isNull());
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
    // The title was saved but the new name was not: the row says Emilia and the stored attendee is
    // still Emil.
    EXPECT_EQ(stored->commonName(), u"Emil"_s);
    EXPECT_EQ(rows[0].name, u"Emilia"_s);

    // An invalid variant is accepted for the name and clears it to null, unlike the number above.
    EXPECT_TRUE(rows[0].setValueForKeyPath(u"name"_s, QVariant()));
    EXPECT_TRUE(rows[0].name.isNull());
}

} // namespace
