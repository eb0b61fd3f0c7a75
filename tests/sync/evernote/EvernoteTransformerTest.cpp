// The note transformer on a real store, hosted by a sync operation of an Evernote account; and a
// synced note's text as rich text with its attachments from the account's folder.
#include "sync/evernote/EvernoteObjectTransformer.h"
#include "sync/evernote/EvernoteTransformerHost.h"

#include "foundation/FileManagerExpanded.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMDataModel.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountEvernote.h"
#include "model/KMTag.h"
#include "model/NotesContainer.h"
#include "notes/KMCalNoteAttributedNotes.h"
#include "platform/objectstore/Context.h"
#include "richtext/LVAttachments.h"
#include "richtext/LVRichTextEditor.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/LoggedLines.h"
#include "support/StoreTest.h"
#include "sync/SyncOperation.h"

#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace km::evernote;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

// The host as the Evernote operation will be: a sync operation of the account.
class HostOperation : public SyncOperation, public EvernoteTransformerHost {
public:
    KMSyncAccount *syncAccountInStore(KMCalCalendarStore *store) const override { return syncAccountWithStore(store); }
    // The overrides forward to the operation's own lookups, so the transformer finds and marks
    // objects through the same UID records as the sync operation itself.
    ManagedObject *sourceObjectForUID(const QString &uid, const QString &classType, KMCalCalendarStore *store) const override
    {
        return sourceObjectForUIDClassTypeStore(uid, classType, store);
    }
    ManagedObject *setUIDForObject(const QString &uid, ManagedObject *object, KMCalCalendarStore *store) override
    {
        return setUIDForObjectStore(uid, object, store);
    }
    void conditionalLogMessage(const std::function<QString()> &message) const override
    {
        // The message is built here whatever conditionalLog does with the function, so a test can
        // check the line in any case; the function must therefore bear being run more than once.
        logged.append(message());
        conditionalLog(message);
    }
    // Mutable because conditionalLogMessage is const. The list grows over a whole test and is not
    // cleared between calls to the transformer.
    mutable QStringList logged;

protected:
    // No steps: the operation only serves as host, and the tests call the transformer directly.
    SyncSteps defineSyncSteps() override { return {}; }
};

constexpr qint64 kT = 1700000000000; // ms since 1970

// Gives each test a saved account with a default notes calendar, a host operation for that account
// and a transformer that works through the host. Objects made with insert() and a GUID look
// already synced; those without one look never sent.
class EvernoteTransformerTest : public km::test::StoreTest {
protected:
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }
    void SetUp() override
    {
        StoreTest::SetUp();
        auto *context = store()->managedObjectContext();
        account = context->insertAs<KMSyncAccountEvernote>(QStringLiteral("KMSyncAccountEvernote"));
        // The name also ends up in the account's resources folder, which the attachment test
        // expects to end in "/EN-alice".
        account->setUsername(QStringLiteral("alice"));
        calendar = context->insertAs<KMCalCalendar>(QStringLiteral("KMCalCalendar"));
        // A note that arrives from the server is put into this calendar; IncomingNoteFields checks
        // it.
        account->setToOne(u"defaultNotesCalendar", calendar.get());
        // The account is saved before the operation is built on it. If the assertion fails, SetUp
        // returns early and TearDown still runs, with host and transformer null, which reset()
        // accepts.
        ASSERT_TRUE(store()->saveChanges().isNull());
        host = SyncOperation::initWithAccountDelegateOperationType<HostOperation>(account.get(), {}, SyncOperation::kFullTwoWay);
        transformer = std::make_unique<EvernoteObjectTransformer>(host.get());
    }
    void TearDown() override
    {
        // The transformer was given a plain pointer to the host, so it goes first; both go before
        // the base class takes down the store.
        transformer.reset();
        host.reset();
        StoreTest::TearDown();
    }
    // Inserts an object of the named entity and, given a GUID, ties it to the account through the
    // host, as a sync would. Returns null if the entity's class is not T.
    template <class T> T *insert(const char *entity, const QString &guid = {})
    {
        auto *item = dynamic_cast<T *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QString::fromLatin1(entity)));
        if (item && !guid.isEmpty())
            host->setUIDForObject(guid, item, store());
        return item;
    }
    // Finds the note by its GUID through the host, the way the transformer does; null if there is
    // none or if it is no KMCalNote.
    KMCalNote *local(const QString &guid)
    {
        return dynamic_cast<KMCalNote *>(host->sourceObjectForUID(guid, QStringLiteral("KMCalNote"), store()));
    }
    // The object's sync record for this account. Its lastModified is a date separate from the
    // note's own lastModifiedDate, and some tests set it directly.
    ManagedObject *record(ManagedObject *item) { return KMCalCalendarStore::syncInfoForItemWithAccount(item, account.get()); }
    // A note with nothing but its GUID. Each test fills in just the fields the server is meant to
    // have sent, since an absent field and an empty one can have different effects.
    static Note note(const QString &guid)
    {
        Note n;
        n.guid = guid;
        return n;
    }
    // The body is inserted as markup, without escaping, so it must be well-formed XML.
    static QString enml(const char *body)
    {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<en-note>") + QString::fromUtf8(body)
            + QStringLiteral("</en-note>");
    }
    // Keeps an unset date apart from a real one, so a cleared attribute can be compared with
    // std::nullopt.
    static std::optional<km::Date> date(const ManagedObject *o, QStringView key)
    {
        const QVariant v = o->value(key);
        return v.isValid() && !v.isNull() ? std::optional(v.value<km::Date>()) : std::nullopt;
    }

    ObjectRef<KMSyncAccountEvernote> account;
    ObjectRef<KMCalCalendar> calendar;
    std::shared_ptr<HostOperation> host;
    std::unique_ptr<EvernoteObjectTransformer> transformer;
};

TEST_F(EvernoteTransformerTest, IncomingNoteFields)
{
    KMProject *work = insert<KMProject>("KMProject", QStringLiteral("nb-work"));
    KMProject *fallback = insert<KMProject>("KMProject", QStringLiteral("nb-default"));
    KMTag *a = insert<KMTag>("KMTag", QStringLiteral("t-a"));
    KMTag *b = insert<KMTag>("KMTag", QStringLiteral("t-b"));
    // Hidden on purpose: a tag that comes in on a note must become visible again, as checked
    // below.
    b->setValue(u"hidden", true);
    // The account's server state names the default notebook by GUID; it is used when a note's own
    // notebook cannot be found.
    account->setValue(u"serverState", QVariantMap{{kDefaultNotebookGUIDKey, QStringLiteral("nb-default")}});

    Note n = note(QStringLiteral("n-1"));
    n.title = QStringLiteral("Plan");
    n.notebookGuid = QStringLiteral("nb-work");
    // No local tag has the GUID t-unknown, so it is skipped, and the note ends up with a and b, in
    // that order.
    n.tagGuids = QStringList{QStringLiteral("t-a"), QStringLiteral("t-unknown"), QStringLiteral("t-b")};
    n.created = kT - 5000;
    n.updated = kT;
    n.content = enml("<div>hello</div>");
    // The first value is the time the reminder was done, the second the reminder time: kT + 1000
    // becomes dateMarkedCompleteForEvernote (1700000001.0) and kT + 2000 becomes
    // dateToPinOnCalendar (1700000002.0).
    n.attributes = NoteAttributes{kT + 1000, kT + 2000, QString()};
    transformer->updateLocalNote(n, store());

    KMCalNote *made = local(QStringLiteral("n-1"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), u"Plan");
    EXPECT_EQ(made->toOne(u"project"), work);
    EXPECT_EQ(made->tags(), (km::ostore::ObjectList{a, b}));
    EXPECT_FALSE(b->value(u"hidden").toBool());
    EXPECT_EQ(date(made, u"lastModifiedDate"), km::Date::fromUnixTime(1700000000.0));
    EXPECT_EQ(date(made, u"createdDate"), km::Date::fromUnixTime(1699999995.0));
    EXPECT_EQ(date(made, u"dateToPinOnCalendar"), km::Date::fromUnixTime(1700000002.0));
    EXPECT_EQ(date(made, u"dateMarkedCompleteForEvernote"), km::Date::fromUnixTime(1700000001.0));
    // The flag goes with the pin date: set here along with it, and cleared below when the date
    // goes.
    EXPECT_TRUE(made->value(u"isDateToPinForTask").toBool());
    EXPECT_FALSE(made->readOnly()); // an empty content class
    EXPECT_EQ(made->calendar(), calendar.get());
    EXPECT_TRUE(made->hasHTMLNotes());
    EXPECT_TRUE(made->notes().contains(QLatin1String("hello"))) << made->notes().toStdString();

    // No attributes: pin cleared, done date kept. An unknown notebook: the default notebook. A
    // content class: read-only. No tag list: no tags; an absent title keeps the old one.
    Note again = note(QStringLiteral("n-1"));
    // This second update reuses the GUID n-1, so it changes the note already made, and the pointer
    // in made stays the one to check.
    again.notebookGuid = QStringLiteral("nb-unknown");
    transformer->updateLocalNote(again, store());
    EXPECT_EQ(made->title(), u"Plan");
    EXPECT_EQ(date(made, u"dateToPinOnCalendar"), std::nullopt);
    EXPECT_FALSE(made->value(u"isDateToPinForTask").toBool());
    EXPECT_EQ(date(made, u"dateMarkedCompleteForEvernote"), km::Date::fromUnixTime(1700000001.0));
    EXPECT_EQ(made->toOne(u"project"), fallback);
    EXPECT_TRUE(made->tags().isEmpty());
    // Both dates are absent and the content class is set, which alone turns the note read-only.
    again.attributes = NoteAttributes{std::nullopt, std::nullopt, QStringLiteral("evernote.shared")};
    again.tagGuids = QStringList();
    transformer->updateLocalNote(again, store());
    EXPECT_TRUE(made->readOnly());

    // No GUID: logged, nothing made.
    const int before = int(store()->managedObjectContext()->registeredObjects().size());
    // Collects the lines logged while the lambda runs, with a note and a notebook that both lack a
    // GUID.
    const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("t"), [&] {
        transformer->updateLocalNote(Note{}, store());
        transformer->updateLocalProject(Notebook{}, store());
    });
    EXPECT_EQ(lines.filter(QStringLiteral("ENSync: Could not update the local Note via ")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("ENSync: Could not update the local Project via ")).size(), 1);
    // The count of registered objects shows that neither call inserted an object before giving up.
    EXPECT_EQ(int(store()->managedObjectContext()->registeredObjects().size()), before);
}

TEST_F(EvernoteTransformerTest, BodiesByDate)
{
    Note n = note(QStringLiteral("n-2"));
    n.updated = kT;
    n.content = enml("<div>first</div>");
    transformer->updateLocalNote(n, store());
    KMCalNote *made = local(QStringLiteral("n-2"));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->notes().contains(QLatin1String("first")));
    // The record was made along with the note; its lastModified is what the server's date is
    // compared with below.
    ManagedObject *rec = record(made);
    ASSERT_TRUE(rec);

    // The local copy is as new as the server's: the body stays, with the conditional log line.
    rec->setValue(u"lastModified", QVariant::fromValue(EvernoteObjectTransformer::dateFromTimestamp(kT)));
    // The server's date is still kT, the same as the record's, so equal dates count as not newer.
    n.content = enml("<div>second</div>");
    transformer->updateLocalNote(n, store());
    EXPECT_TRUE(made->notes().contains(QLatin1String("first")));
    // One line in all: the first update above, which made the note, logged nothing here.
    ASSERT_EQ(host->logged.size(), 1);
    EXPECT_TRUE(host->logged[0].startsWith(QLatin1String("Did not update local note "))) << host->logged[0].toStdString();
    EXPECT_TRUE(host->logged[0].contains(QLatin1String(" because the date on the server was older than ours: EDAM: ")));

    // Newer on the server: taken.
    n.updated = kT + 1;
    transformer->updateLocalNote(n, store());
    EXPECT_TRUE(made->notes().contains(QLatin1String("second")));

    // Metadata only, same date: the body stays; a later date drops the cached body.
    Note meta = note(QStringLiteral("n-2"));
    // The same date as the update just taken, so it does not count as later.
    meta.updated = kT + 1;
    transformer->updateLocalNote(meta, store());
    EXPECT_TRUE(made->notesInfo());
    meta.updated = kT + 5000;
    transformer->updateLocalNote(meta, store());
    // With the body dropped, the note counts as not loaded. OutgoingNote shows that such a note is
    // sent without content.
    EXPECT_FALSE(made->notesInfo());
    EXPECT_FALSE(made->notesHaveBeenLoaded());

    // A note made in this run always takes the content, whatever the dates.
    Note fresh = note(QStringLiteral("n-3"));
    // Zero is the start of 1970, a date that would lose to practically any local one if the dates
    // were compared.
    fresh.updated = 0;
    fresh.content = enml("<div>new</div>");
    transformer->updateLocalNote(fresh, store());
    ASSERT_TRUE(local(QStringLiteral("n-3")));
    EXPECT_TRUE(local(QStringLiteral("n-3"))->notes().contains(QLatin1String("new")));
}

TEST_F(EvernoteTransformerTest, NotebooksBothWays)
{
    struct Case {
        const char *name;
        std::optional<NotebookRestrictions> restrictions;
        bool readOnly;
    };
    // Each flag is set alone in one row with the others absent, so every flag proves that it is
    // enough to make the project read-only. Absent restrictions, absent flags and false flags all
    // leave it writable.
    const QList<Case> cases = {
        {"no restrictions", std::nullopt, false},
        {"empty restrictions", NotebookRestrictions{}, false},
        {"false flags", NotebookRestrictions{false, false, false}, false},
        {"noCreateNotes", NotebookRestrictions{true, std::nullopt, std::nullopt}, true},
        {"noUpdateNotes", NotebookRestrictions{std::nullopt, true, std::nullopt}, true},
        {"noUpdateNotebook", NotebookRestrictions{std::nullopt, std::nullopt, true}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Notebook nb;
        // The GUID is the same for all rows: the first one makes the project and the later ones
        // update it, so the title check also covers renaming.
        nb.guid = QStringLiteral("nb-1");
        nb.name = QString::fromLatin1(c.name);
        nb.restrictions = c.restrictions;
        transformer->updateLocalProject(nb, store());
        auto *project = dynamic_cast<KMProject *>(host->sourceObjectForUID(QStringLiteral("nb-1"), QStringLiteral("KMProject"), store()));
        ASSERT_TRUE(project);
        EXPECT_EQ(project->value(u"title").toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(project->value(u"readOnly").toBool(), c.readOnly);
        EXPECT_EQ(project->value(u"externalTypeInteger").toLongLong(), 100);
        EXPECT_EQ(project->value(u"typeInteger").toLongLong(), std::numeric_limits<qint64>::max());
    }
    Notebook stacked;
    stacked.guid = QStringLiteral("nb-2");
    stacked.stack = QStringLiteral("Stack");
    transformer->updateLocalProject(stacked, store());
    // A stack that is absent from an update leaves the stored stackTitle as it was, so "Stack"
    // must survive the next call.
    stacked.stack.reset();
    // Each line-breaking character becomes one space on the way out: \r\n gives two and U+2028
    // gives one, hence "Line  one two".
    stacked.name = QStringLiteral("Line\r\none\u2028two");
    transformer->updateLocalProject(stacked, store());
    auto *project = dynamic_cast<KMProject *>(host->sourceObjectForUID(QStringLiteral("nb-2"), QStringLiteral("KMProject"), store()));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->value(u"stackTitle").toString(), u"Stack");
    const Notebook out = transformer->remoteNotebook(project, store());
    EXPECT_EQ(out.guid, QStringLiteral("nb-2"));
    EXPECT_EQ(out.name, QStringLiteral("Line  one two"));
    EXPECT_EQ(out.stack, QStringLiteral("Stack"));
    // A project that was never synced has no GUID to send.
    EXPECT_FALSE(transformer->remoteNotebook(insert<KMProject>("KMProject"), store()).guid);

    LinkedNotebook linked;
    linked.guid = QStringLiteral("ln-1");
    linked.shareName = QStringLiteral("Shared");
    // A linked notebook takes its title from the share name and is read-only without any
    // restrictions being given.
    transformer->updateLocalProject(linked, store());
    auto *shared = dynamic_cast<KMProject *>(host->sourceObjectForUID(QStringLiteral("ln-1"), QStringLiteral("KMProject"), store()));
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->value(u"title").toString(), u"Shared");
    EXPECT_TRUE(shared->value(u"readOnly").toBool());
    EXPECT_EQ(shared->value(u"externalTypeInteger").toLongLong(), 100);

    KMTag *tag = insert<KMTag>("KMTag", QStringLiteral("t-1"));
    tag->setTitle(QStringLiteral("Work\nHome"));
    EXPECT_EQ(transformer->remoteTag(tag, store()).name, QStringLiteral("Work Home"));
    EXPECT_EQ(transformer->remoteTag(tag, store()).guid, QStringLiteral("t-1"));
    // A tag with no title gives an empty name.
    EXPECT_EQ(transformer->remoteTag(insert<KMTag>("KMTag"), store()).name, QString());
}

TEST_F(EvernoteTransformerTest, TitleRule)
{
    // Outside the basic plane, so it takes two UTF-16 units in a QString.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char *name;
        QString title;
        // std::nullopt means that nothing usable is left to send as a title.
        std::optional<QString> expected;
    };
    // A title without faults keeps its inner spaces, but a space at an end or a control character
    // anywhere makes the rule strip all spaces and control characters. The limit is 255 UTF-16
    // units and never splits a pair: 254 letters and an emoji are 256 units, so the whole emoji
    // goes and 254 remain, while 253 and an emoji fit exactly.
    const QList<Case> cases = {
        {"empty", QString(), std::nullopt},
        {"plain", QStringLiteral("Plan for Monday"), QStringLiteral("Plan for Monday")},
        {"a space in front removes every space", QStringLiteral(" Plan for Monday"), QStringLiteral("PlanforMonday")},
        {"control character inside", QStringLiteral("a\tb c"), QStringLiteral("abc")},
        {"only spaces", QStringLiteral("   "), std::nullopt},
        {"300 letters", QString(300, u'x'), QString(255, u'x')},
        {"255 units ending inside an emoji", QString(254, u'x') + emoji, QString(254, u'x')},
        {"255 units ending with an emoji", QString(253, u'x') + emoji, QString(253, u'x') + emoji},
        {"a no-break space at the end", QStringLiteral("ab\u00a0"), QStringLiteral("ab")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EvernoteObjectTransformer::scrubbedTitle(c.title), c.expected);
    }
    // Milliseconds cut toward zero, also before 1970.
    EXPECT_EQ(EvernoteObjectTransformer::timestampFromDate(km::Date::fromUnixTime(1700000000.9)), 1700000000000);
    // Rounding down would give -2000 here.
    EXPECT_EQ(EvernoteObjectTransformer::timestampFromDate(km::Date::fromUnixTime(-1.5)), -1000);
    // The other direction keeps the milliseconds, so a timestamp does not survive a round trip:
    // 1700000000123 comes back as 1700000000000.
    EXPECT_EQ(EvernoteObjectTransformer::dateFromTimestamp(1700000000123).unixTime(), 1700000000.123);
}

TEST_F(EvernoteTransformerTest, OutgoingNote)
{
    account->setValue(u"serverState", QVariantMap{{kDefaultNotebookGUIDKey, QStringLiteral("nb-default")}});
    KMTag *a = insert<KMTag>("KMTag", QStringLiteral("t-a"));
    // Has no GUID, so the server cannot know it; it must be missing from the outgoing tag list.
    KMTag *unsent = insert<KMTag>("KMTag");
    auto *note = insert<KMCalNote>("KMCalNote");
    note->setTitle(QStringLiteral(" Plan for Monday"));
    note->setToMany(u"tags", {a, unsent});
    note->setValue(u"createdDate", QVariant::fromValue(km::Date::fromUnixTime(1700000000.9)));
    note->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date::fromUnixTime(1700003600.5)));
    note->setNotes(QStringLiteral("<div>e\u0301\U0001F1F3\U0001F1F4</div>"));
    // Marks the text as HTML, so that its tags are markup and not literal characters.
    dynamic_cast<NotesContainer *>(note->notesInfo())->setIsHTML(true);

    Note out = transformer->remoteNote(note, store());
    EXPECT_EQ(out.title, QStringLiteral("PlanforMonday"));
    // The note was never synced, so it goes out without a GUID.
    EXPECT_FALSE(out.guid);
    EXPECT_EQ(out.notebookGuid, QStringLiteral("nb-default")); // no project: the default notebook
    EXPECT_EQ(out.tagGuids, QStringList{QStringLiteral("t-a")});
    EXPECT_EQ(out.created, 1700000000000);
    ASSERT_TRUE(out.attributes);
    EXPECT_EQ(out.attributes->reminderTime, 1700003600000);
    // A local attribute that is not set stays absent in the outgoing note and is not sent as zero
    // or empty.
    EXPECT_FALSE(out.attributes->reminderDoneTime);
    EXPECT_FALSE(out.attributes->contentClass);
    ASSERT_TRUE(out.content);
    EXPECT_TRUE(out.content->contains(QLatin1String("<en-note>"))) << out.content->toStdString();
    // e + combining accent and a flag are one character each.
    EXPECT_EQ(out.contentLength, EvernoteObjectTransformer::graphemeCount(*out.content));
    // The string has six UTF-16 units: two for the accented letter and four for the flag's two
    // regional indicators.
    EXPECT_EQ(EvernoteObjectTransformer::graphemeCount(QStringLiteral("e\u0301\U0001F1F3\U0001F1F4")), 2);

    // Synced with a project; no modification date: the record's; a body never fetched: no content.
    KMProject *work = insert<KMProject>("KMProject", QStringLiteral("nb-work"));
    auto *synced = insert<KMCalNote>("KMCalNote", QStringLiteral("n-9"));
    synced->setToOne(u"project", work);
    // Cleared so that the date has to come from the sync record; its 1600000000.25 is then cut to
    // whole seconds.
    synced->setValue(u"lastModifiedDate", QVariant());
    record(synced)->setValue(u"lastModified", QVariant::fromValue(km::Date::fromUnixTime(1600000000.25)));
    // The precondition for the content checks below: this body was never fetched.
    ASSERT_FALSE(synced->notesHaveBeenLoaded());
    out = transformer->remoteNote(synced, store());
    EXPECT_EQ(out.guid, QStringLiteral("n-9"));
    EXPECT_EQ(out.notebookGuid, QStringLiteral("nb-work"));
    EXPECT_EQ(out.updated, 1600000000000);
    // Absent and not empty, so an unfetched body cannot be taken for one the user has emptied.
    EXPECT_FALSE(out.content);
    EXPECT_FALSE(out.contentLength);
    EXPECT_EQ(out.tagGuids, QStringList());
}

// A synced note's text as rich text: pictures from the account's folder, else the documents folder.
TEST_F(EvernoteTransformerTest, AttributedNotesOfEvernoteNotes)
{
    const QString folder = account->resourcesDirectory();
    ASSERT_TRUE(folder.endsWith(QLatin1String("/EN-alice"))) << folder.toStdString();
    // Two pictures of different sizes are saved under the same file name, this one in the
    // account's folder and a 5 by 5 one in the documents folder. The size found in a document
    // therefore tells which folder was read.
    QImage red(12, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(red.save(QDir(folder).filePath(hash + QStringLiteral(".jpg")), "JPG"));
    QImage blue(5, 5, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QDir(almanderDocumentsDirectory()).filePath(hash + QStringLiteral(".jpg")), "JPG"));

    // Walks the fragments of each block and returns the size of the first picture. Without a
    // picture it returns an invalid QSize, which matches neither expected size.
    auto pictureSize = [](const QTextDocument &doc) {
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (attachmentKind(it.fragment().charFormat()) == LVAttachmentKind::Picture)
                    return cellImage(it.fragment().charFormat()).size();
        return QSize();
    };
    Note n = note(QStringLiteral("n-pic"));
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid while enml() copies from it.
    n.content = enml(QStringLiteral("<div>see</div><en-media hash=\"%1\" type=\"image/jpeg\"/>").arg(hash).toUtf8().constData());
    transformer->updateLocalNote(n, store());
    KMCalNote *synced = local(QStringLiteral("n-pic"));
    ASSERT_TRUE(synced);
    std::unique_ptr<QTextDocument> doc = attributedNotes(*synced);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->toPlainText().contains(QLatin1String("see")));
    EXPECT_EQ(pictureSize(*doc), QSize(12, 8)) << synced->notes().toStdString();

    // The same HTML without a sync record: the documents folder.
    auto *loose = insert<KMCalNote>("KMCalNote");
    // Takes over the HTML that the transformer stored for the synced note, so the two notes differ
    // in the sync record and not in their text.
    loose->setNotes(synced->notes());
    dynamic_cast<NotesContainer *>(loose->notesInfo())->setIsHTML(true);
    doc = attributedNotes(*loose);
    ASSERT_TRUE(doc);
    EXPECT_EQ(pictureSize(*doc), QSize(5, 5));

    // Plain text stays text; no text gives an empty document.
    auto *plain = insert<KMCalNote>("KMCalNote");
    plain->setNotes(QStringLiteral("a <b> & c"));
    // With the flag off, "<b>" and "&" are ordinary characters and must come through unchanged.
    dynamic_cast<NotesContainer *>(plain->notesInfo())->setIsHTML(false);
    doc = attributedNotes(*plain);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->toPlainText(), u"a <b> & c");
    // Nothing is set on this note; the result must still be a document and not null.
    auto *empty = insert<KMCalNote>("KMCalNote");
    doc = attributedNotes(*empty);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->isEmpty());
}

} // namespace
