// Calendar list entries to local calendars through the real record lookups of an account, and
// local calendars to the calendar resource and list entry sent.
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "support/FakeSyncAccount.h"
#include "support/StoreTest.h"
#include "sync/google/GoogleCalendarObjectTransformer.h"
#include "sync/google/GoogleCalendarTransformerHost.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace google_calendar_list_test {

using km::google::GoogleCalendarObjectTransformer;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

// A Google Calendar account's host: record lookups of the base, parked exceptions recorded.
class AccountHost : public km::google::GoogleCalendarTransformerHost {
public:
    // Null until SetUp assigns it. The host answers account lookups with this pointer whatever
    // store is passed in, so it has to be set before a transform runs.
    ManagedObject *account = nullptr;
    QList<QJsonObject> parked;
    ManagedObject *syncAccountInStore(KMCalCalendarStore *) override { return account; }
    void cacheExceptionForCalendar(const QJsonObject &event, const QJsonObject &) override { parked.append(event); }
    double serverTimeDifferential() const override { return 0; }
    QString kmOwnerEmail() const override { return QStringLiteral("owner@example.org"); }
    QString kmOwnerName() const override { return QStringLiteral("Owner"); }
    // An invalid QVariant for whatever key is asked, so the account settings read as unset in
    // these tests.
    QVariant syncAccountValue(const QString &) const override { return {}; }
};

class GoogleCalendarListTest : public km::test::StoreTest {
protected:
    // The base set-up comes first because the next statement already uses store().
    void SetUp() override
    {
        StoreTest::SetUp();
        account = store()->managedObjectContext()->insertAs<km::test::FakeSyncAccount>(
            QStringLiteral("KMSyncAccountGoogleCalendar"));
        // The host gets a plain pointer, while the fixture's ObjectRef holds the account for the
        // length of the test.
        host.account = account.get();
    }
    // Text that does not parse gives an empty object and no error, so a slip in a literal shows up
    // later as missing fields.
    static QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }
    ManagedObject *recordFor(const QString &id)
    {
        return store()->syncInfoObjectForUIDClassTypeSyncAccount(id, QStringLiteral("KMCalCalendar"), account.get());
    }

    ObjectRef<km::test::FakeSyncAccount> account;
    AccountHost host;
    // Takes the address of host, so it is declared after it: members are destroyed in reverse
    // order, and the transformer goes before the host it points to.
    GoogleCalendarObjectTransformer transformer{&host};
};

// The rows share one store and one account but have different ids, so each entry is seen for the
// first time and makes its own calendar. Reusing an id with the same etag would return nothing, as
// the next test shows.
TEST_F(GoogleCalendarListTest, NewEntriesMakeCalendarsTitledAndMarkedByRole)
{
    struct Case {
        const char *name;
        const char *entry;
        const char *title;
        bool readOnly;
        // Expected colour after parsing and printing: "#16a765" comes back in upper case, while a
        // missing colour and the unreadable "bogus" both end as black.
        const char *colour;
    } cases[] = {
        {"the override wins",
         R"({"id":"a@group","etag":"\"1\"","summary":"Work","summaryOverride":"Mine","accessRole":"owner",
             "backgroundColor":"#16a765","description":"Notes here"})",
         "Mine", false, "#16A765"},
        {"an empty override still wins",
         R"({"id":"b@group","etag":"\"1\"","summary":"Work","summaryOverride":"","accessRole":"writer"})",
         "Untitled Calendar", false, "#000000"},
        {"no title at all", R"({"id":"c@group","etag":"\"1\"","accessRole":"reader","backgroundColor":"bogus"})",
         "Untitled Calendar", true, "#000000"},
        {"free/busy reader", R"({"id":"d@group","etag":"\"1\"","summary":"Room","accessRole":"freeBusyReader"})", "Room",
         true, "#000000"},
        {"a summary of another JSON type reads as none", R"({"id":"e@group","etag":"\"1\"","summary":7})",
         "Untitled Calendar", false, "#000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject entry = json(c.entry);
        KMCalCalendar *cal = transformer.transformIncomingCalendarListEntry(entry, store());
        ASSERT_TRUE(cal);
        EXPECT_EQ(cal->title().toStdString(), c.title);
        EXPECT_EQ(cal->readOnly(), c.readOnly);
        // Compares two bools, so it checks both directions: read-only calendars are subscriptions,
        // and writable ones are not.
        EXPECT_EQ(cal->type() == CalCalendarTypeSubscription, c.readOnly);
        // White is the fallback because no row expects it. A calendar left without a colour
        // therefore fails here and cannot pass as black.
        EXPECT_EQ(cal->color().value_or(km::Color::whiteColor()).hexStringFromColor().toStdString(), c.colour);
        ManagedObject *record = recordFor(entry.value(QLatin1StringView("id")).toString());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->toOne(u"sourceObject"), cal);
        // The quotes belong to the etag: the JSON text \"1\" decodes to three characters, and they
        // are stored unchanged as the sync token.
        EXPECT_EQ(record->value(u"syncToken").toString(), QStringLiteral("\"1\""));
        EXPECT_TRUE(record->value(u"lastModified").isValid());
    }
    // Only the first row has a description. Reading it after the loop also shows that the later
    // entries left that calendar's notes alone.
    EXPECT_EQ(store()->syncInfoObjectForUIDClassTypeSyncAccount(QStringLiteral("a@group"), QStringLiteral("KMCalCalendar"),
                                                                account.get())
                  ->toOne(u"sourceObject")
                  ->value(u"notes")
                  .toString(),
              QStringLiteral("Notes here"));
}

TEST_F(GoogleCalendarListTest, KnownCalendarsTakeChangesButNotTheColourAndStayReadOnly)
{
    // Created as a red, read-only calendar with notes, so that each later entry has something it
    // could overwrite.
    KMCalCalendar *cal = transformer.transformIncomingCalendarListEntry(
        json(R"({"id":"a@group","etag":"\"1\"","summary":"Work","accessRole":"reader","backgroundColor":"#ff0000",
                 "description":"old"})"),
        store());
    ASSERT_TRUE(cal);
    store()->saveChanges();

    // The same etag: nothing changes, nothing is returned.
    EXPECT_FALSE(transformer.transformIncomingCalendarListEntry(
        json(R"({"id":"a@group","etag":"\"1\"","summary":"Other","accessRole":"owner"})"), store()));
    // The skipped entry carried the title "Other", so the old title shows that the equal etag
    // stopped it before anything was applied.
    EXPECT_EQ(cal->title(), QStringLiteral("Work"));

    // A new etag: title and notes change, the colour and read-only flag stay.
    EXPECT_EQ(transformer.transformIncomingCalendarListEntry(
                  json(R"({"id":"a@group","etag":"\"2\"","summary":"Renamed","accessRole":"owner",
                           "backgroundColor":"#00ff00"})"),
                  store()),
              cal);
    EXPECT_EQ(cal->title(), QStringLiteral("Renamed"));
    // The second entry says owner, yet the flag set from "reader" when the calendar was made is
    // kept.
    EXPECT_TRUE(cal->readOnly());
    EXPECT_EQ(cal->color()->hexStringFromColor(), QStringLiteral("#FF0000"));
    // Accepts either an invalid or a null value. The new entry has no description, so the text
    // "old" must be gone.
    EXPECT_FALSE(cal->value(u"notes").isValid() && !cal->value(u"notes").isNull());
    // The token has to move on with the change; otherwise the same entry would be taken as new at
    // each listing.
    EXPECT_EQ(recordFor(QStringLiteral("a@group"))->value(u"syncToken").toString(), QStringLiteral("\"2\""));
}

TEST_F(GoogleCalendarListTest, OutgoingResourceAndListEntry)
{
    auto cal = store()->managedObjectContext()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
    cal->setValue(u"title", QStringLiteral("Red"));
    cal->setValue(u"notes", QStringLiteral("About"));
    // Components run from 0 to 1, so (1, 0, 0) is the "#FF0000" expected below.
    cal->setColor(km::Color::deviceRGB(1, 0, 0));
    auto record = account->addSyncInfoForObjectNeedsSync(cal.get(), 1);
    ASSERT_TRUE(record);

    // Not yet on the server: the resource has no "id", the list entry an empty one.
    EXPECT_EQ(transformer.transformOutgoingCalendar(cal.get(), record.get(), store()),
              json(R"({"summary":"Red","description":"About"})"));
    // Whole objects are compared, so an additional key fails as surely as a missing one. The
    // colour travels in the list entry and not in the calendar resource.
    EXPECT_EQ(transformer.transformOutgoingCalendarListEntry(cal.get(), record.get(), store()),
              json(R"({"id":"","backgroundColor":"#FF0000"})"));
    // Only the record changes here, which shows that the id in both bodies comes from the record's
    // uid and not from the calendar.
    record->setValue(u"uid", QStringLiteral("x@group"));
    EXPECT_EQ(transformer.transformOutgoingCalendar(cal.get(), record.get(), store()),
              json(R"({"id":"x@group","summary":"Red","description":"About"})"));
    EXPECT_EQ(transformer.transformOutgoingCalendarListEntry(cal.get(), record.get(), store()),
              json(R"({"id":"x@group","backgroundColor":"#FF0000"})"));
}

} // namespace

} // namespace google_calendar_list_test
