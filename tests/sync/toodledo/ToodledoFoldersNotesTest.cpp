// Folders, contexts and notes through the real record lookups of a Toodledo account.
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMContext.h"
#include "model/KMProject.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/FakeSyncAccount.h"
#include "support/StoreTest.h"
#include "sync/toodledo/ToodledoObjectTransformer.h"
#include "sync/toodledo/ToodledoTransformerHost.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;
using km::toodledo::ToodledoObjectTransformer;

namespace {

// Feeds JSON as the service would send it through the transformer into a real test store, then
// reads back the objects and their sync records; the outgoing test goes the other way, from a note
// and its record to JSON. The transformer reaches its surroundings through AccountHost, which
// hands it the account and collects the alerts it raises. A record ties a service id to a local
// object, so a repeated id finds the same object and a folder must come in before a note that
// refers to it. The fixture sets the account before a test body runs.
struct Alert {
    QString domain;
    qint64 code;
    bool terminal;
};

// Stands in for the transformer's surroundings with fixed answers. The account pointer is borrowed
// from the fixture, which keeps the object referenced, and the store argument is ignored because
// there is just one account.
class AccountHost : public km::toodledo::ToodledoTransformerHost {
public:
    ManagedObject *account = nullptr;
    QList<Alert> alerts;
    QMap<QString, QStringList> orphans;
    ManagedObject *syncAccountInStore(KMCalCalendarStore *) override { return account; }
    void logSyncAlert(const QString &, const QString &, const QString &domain, qint64 code, bool terminal,
                      KMCalCalendarStore *) override
    {
        alerts.append({domain, code, terminal});
    }
    int subscriptionLevel() const override { return 1; }
    bool syncAlarms() const override { return true; }
    QString pendingParentMarker() const override { return QStringLiteral("pendingParentID:test"); }
    // Returned by reference, so what the transformer adds or removes stays in this host between
    // calls.
    QMap<QString, QStringList> &orphanTasks() override { return orphans; }
};

class ToodledoFoldersNotesTest : public km::test::StoreTest {
protected:
    // The base set-up must come first, because the account is inserted into the context of the
    // store used here.
    void SetUp() override
    {
        StoreTest::SetUp();
        account = store()->managedObjectContext()->insertAs<km::test::FakeSyncAccount>(
            QStringLiteral("KMSyncAccountToodledo"));
        host.account = account.get();
    }
    // Text that does not parse gives an empty object instead of an error, so a typing slip in a
    // literal shows up as missing keys.
    static QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }
    // Finds the record by service id, class name and account together. The id is passed as text
    // even where the reply had it as a number.
    ManagedObject *recordFor(const QString &id, const char *classType)
    {
        return store()->syncInfoObjectForUIDClassTypeSyncAccount(id, QString::fromLatin1(classType), account.get());
    }
    // Kept out of SetUp so that a test can run with an account that has no notes calendar.
    void addNotesCalendar()
    {
        calendar = store()->managedObjectContext()->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
        account->setToOne(u"defaultNotesCalendar", calendar.get());
    }

    ObjectRef<km::test::FakeSyncAccount> account;
    ObjectRef<KMCalCalendar> calendar;
    AccountHost host;
    // Declared after host, whose address it takes, so the host is constructed before it and
    // destroyed after it.
    ToodledoObjectTransformer transformer{&host};
};

TEST_F(ToodledoFoldersNotesTest, FoldersAndContexts)
{
    // Numbers as the service sends them and as text.
    KMProject *project = transformer.transformIncomingFolder(json(R"({"id":"123","name":"Work","private":0,"archived":"0","ord":1})"), store());
    ASSERT_TRUE(project);
    EXPECT_EQ(project->title(), u"Work");
    ManagedObject *record = recordFor(QStringLiteral("123"), "KMProject");
    ASSERT_TRUE(record);
    // This link from record to object is what lets a later reply with the same id reach the same
    // project.
    EXPECT_EQ(record->toOne(u"sourceObject"), project);
    // The folder reply has no modification time, so the stamp on the record cannot have come from
    // it.
    EXPECT_TRUE(record->value(u"lastModified").isValid());

    // The same id updates the same project; an empty name is "Untitled".
    EXPECT_EQ(transformer.transformIncomingFolder(json(R"({"id":123,"name":""})"), store()), project);
    EXPECT_EQ(project->title(), u"Untitled");

    // Archived: nil and nothing changed, even for a known folder.
    EXPECT_EQ(transformer.transformIncomingFolder(json(R"({"id":123,"name":"Gone","archived":1})"), store()), nullptr);
    EXPECT_EQ(project->title(), u"Untitled");

    KMContext *context = transformer.transformIncomingContext(json(R"({"id":456,"name":"@Home"})"), store());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->value(u"title").toString(), u"@Home");
    // The id was a number in the first reply and is text here; both must lead to the same context,
    // which is renamed and not made a second time.
    EXPECT_EQ(transformer.transformIncomingContext(json(R"({"id":"456","name":"@Office"})"), store()), context);
    EXPECT_EQ(context->value(u"title").toString(), u"@Office");
}

TEST_F(ToodledoFoldersNotesTest, IncomingNoteNeedsANotesCalendar)
{
    // The note itself has an id, a title and a time; what the account lacks is the calendar to put
    // it in. The result is null plus one alert marked terminal.
    EXPECT_EQ(transformer.transformIncomingNote(json(R"({"id":9,"title":"n","modified":1281990824})"), store()), nullptr);
    // Fatal, because the checks below index the first alert.
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].domain, u"ToodledoSyncErrorDomain");
    EXPECT_EQ(host.alerts[0].code, 6007);
    EXPECT_TRUE(host.alerts[0].terminal);
}

TEST_F(ToodledoFoldersNotesTest, IncomingNotes)
{
    addNotesCalendar();
    // The folder comes in first so that "folder":"77" in the note can be resolved to this project.
    KMProject *project = transformer.transformIncomingFolder(json(R"({"id":"77","name":"Home"})"), store());
    // From the service's notes reply.
    KMCalNote *note = transformer.transformIncomingNote(
        json(R"({"id":"1234","title":"","modified":1281990824,"added":1280895011,"folder":"77","private":0,"text":"a\nb"})"), store());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title(), u"Untitled");
    EXPECT_EQ(note->calendar(), calendar.get());
    EXPECT_EQ(note->toOne(u"project"), project);
    EXPECT_EQ(note->notes(), u"a\nb"); // no markers: plain text
    EXPECT_FALSE(note->hasHTMLNotes());
    // "added" gives local midnight of its day.
    const km::Date added = km::Date(note->createdTime());
    // 1280895011 is 04:10:11 UTC, so in zones further behind UTC than that the local day is
    // already the previous one. The expected value is therefore computed in the running zone and
    // not written as a constant.
    EXPECT_EQ(added, ToodledoObjectTransformer::jsonWithNoonDate(QJsonValue(1280895011), std::nullopt));
    ManagedObject *record = recordFor(QStringLiteral("1234"), "KMCalNote");
    ASSERT_TRUE(record);
    // A note that has just come from the service must not be marked for sending, or it would go
    // straight back.
    EXPECT_FALSE(record->value(u"needsSync").toBool());
    EXPECT_TRUE(record->value(u"xProperties").toMap().isEmpty());

    // Not newer than the record: skipped, nothing changed.
    record->setValue(u"lastModified", QVariant::fromValue(km::Date::fromUnixTime(1281990824)));
    EXPECT_EQ(transformer.transformIncomingNote(json(R"({"id":1234,"title":"x","modified":1281990824})"), store()), nullptr);
    EXPECT_EQ(note->title(), u"Untitled");

    // Newer, with markup: note HTML; no folder: no project.
    EXPECT_EQ(transformer.transformIncomingNote(
                  json(R"({"id":1234,"title":"t","modified":"1281990825","folder":0,"text":"<b>x</b>\ny"})"), store()),
              note);
    // The note was in project 77 until now, so this shows that folder 0 removes the link and does
    // not just leave it alone.
    EXPECT_EQ(note->toOne(u"project"), nullptr);
    EXPECT_TRUE(note->hasHTMLNotes());
    EXPECT_TRUE(note->notes().contains(QLatin1String("x"))) << note->notes().toStdString();
}

TEST_F(ToodledoFoldersNotesTest, OutgoingNotes)
{
    addNotesCalendar();
    KMProject *project = transformer.transformIncomingFolder(json(R"({"id":"77","name":"Home"})"), store());
    auto note = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    note->setTitle(QString());
    // The outgoing conversion starts from the sync record, not the note, so the note needs one
    // before it can be sent.
    ObjectRef<KMAbstractSyncInfo> record = account->addSyncInfoForObjectNeedsSync(note.get(), 1);
    ASSERT_TRUE(record);
    note->setCreatedTime(km::Date::fromUnixTime(1280895011).seconds());

    QJsonObject out = transformer.transformOutgoingNote(record.get(), store());
    // The record has no service id yet, so the key is left out entirely; once uid is set below, it
    // appears.
    EXPECT_FALSE(out.contains(QLatin1String("id")));
    EXPECT_FALSE(out.contains(QLatin1String("text"))); // no notes: no "text" key
    EXPECT_EQ(out.value(QLatin1String("title")).toString(), u"Untitled");
    // A note without a project still sends the key, with 0, the same value that clears the project
    // on the way in.
    EXPECT_EQ(out.value(QLatin1String("folder")).toDouble(), 0.0);
    // The creation time is not sent as stored but after adjustedToGMT, so the number may differ
    // from 1280895011 by the zone's offset.
    EXPECT_EQ(out.value(QLatin1String("added")).toDouble(),
              km::adjustedToGMT(km::Date::fromUnixTime(1280895011)).unixTime());

    record->setValue(u"uid", QStringLiteral("555"));
    note->setToOne(u"project", project);
    note->setNotes(QStringLiteral("plain <text>"));
    out = transformer.transformOutgoingNote(record.get(), store());
    EXPECT_EQ(out.value(QLatin1String("id")).toString(), u"555");
    // The number comes from the id under which the project was brought in above, "77", sent as a
    // number and not as text.
    EXPECT_EQ(out.value(QLatin1String("folder")).toDouble(), 77.0);
    // The note is plain text, so its angle brackets go out unchanged and are not escaped as
    // entities.
    EXPECT_EQ(out.value(QLatin1String("text")).toString(), u"plain <text>");

    // A null record is accepted and gives an empty object.
    EXPECT_TRUE(transformer.transformOutgoingNote(nullptr, store()).isEmpty());
}

} // namespace
