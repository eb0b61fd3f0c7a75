// The account entities as the shared database holds them (their real classes, no fakes): the item
// classes each service syncs decide a synced project's content type and split, which inserted items
// get sync records, and what a move between two calendars of one account leaves for the service.
#include "TaskBehaviourTest.h"

#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalNote.h"
#include "model/KMDataModel.h"
#include "model/KMSyncAccount.h"
#include "support/LoggedLines.h"

namespace km::model::test {
namespace {

class AccountClassTypesTest : public TaskBehaviourTest {
protected:
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }

    // An account of the entity with a calendar it syncs (its default task and notes calendar).
    KMSyncAccount *accountWithCalendar(const QString &entity, ObjectRef<> *calendarOut = nullptr)
    {
        auto *a = dynamic_cast<KMSyncAccount *>(ctx()->insert(entity).get());
        EXPECT_NE(a, nullptr) << entity.toStdString();
        if (!a)
            return nullptr;
        a->setValue(u"title", entity);
        ObjectRef<> cal = calendar();
        a->addToMany(u"calendarsToSync", cal.get());
        a->setToOne(u"defaultTaskCalendar", cal.get());
        a->setToOne(u"defaultNotesCalendar", cal.get());
        if (calendarOut)
            *calendarOut = cal;
        return a;
    }
    static KMAbstractSyncInfo *recordOf(const ManagedObject *item, const ManagedObject *account)
    {
        for (const ObjectRef<> &r : item->toMany(u"syncInfo"))
            if (!r->isDeleted() && r->toOne(u"account") == account)
                return dynamic_cast<KMAbstractSyncInfo *>(r.get());
        return nullptr;
    }
};

TEST_F(AccountClassTypesTest, EachAccountEntityAnswersItsServicesClasses)
{
    struct Case {
        const char *entity;
        bool known, nilProject;
        QStringList classes;
    } cases[] = {
        {"KMSyncAccountGoogleTask", true, false, {"KMCalTask", "KMProject"}},
        {"KMSyncAccountGoogleCalendar", true, false, {"KMCalCalendar", "KMCalEvent", "KMCalEventException"}},
        {"KMSyncAccountCloud", true, true,
         {"KMCalCalendar", "KMContext", "KMTag", "KMSmartGroup", "KMProject", "KMCalTask", "KMCalEvent", "KMCalNote",
          "KMTemplate", "KMCalTaskTemplate", "KMCalEventTemplate", "KMCalEventException", "KMCalAlarm",
          "KMCalAttendee", "KMLocation", "KMLocationBookmark", "KMCalAttachmentInfo"}},
        {"KMSyncAccountEvernote", true, false, {"KMCalNote", "KMCalAttachmentInfo", "KMTag", "KMProject"}},
        {"KMSyncAccountToodledo", true, true, {"KMCalTask", "KMCalNote", "KMProject", "KMContext"}},
        {"KMSyncAccountMail", false, false, {}},
        {"KMSyncAccountCalDAViCloud", false, false, {}},
        {"KMSyncAccountDesktop", false, false, {}},
    };
    for (const Case &c : cases) {
        auto *a = dynamic_cast<KMSyncAccount *>(ctx()->insert(QString::fromLatin1(c.entity)).get());
        ASSERT_NE(a, nullptr) << c.entity;
        EXPECT_EQ(a->knowsSupportedClassTypes(), c.known) << c.entity;
        EXPECT_EQ(a->supportedClassType(), c.classes) << c.entity;
        EXPECT_EQ(a->supportsNilProject(), c.nilProject) << c.entity;
    }
}

// A tasks-and-notes project of each account, saved after its repeating task was completed: the
// repair and split follow the account's classes, and the next occurrence gets its record when the
// account syncs tasks. An account of unknown classes leaves the project alone and says so.
TEST_F(AccountClassTypesTest, SavingASyncedProjectAfterCompletingARepeatingTask)
{
    struct Case {
        const char *entity;
        qint64 contentType;
        const char *splitOff; // title of the project split off, or null
        bool nextTaskRecord;
    } cases[] = {
        {"KMSyncAccountGoogleTask", KMProject::TasksOnly, "Errands (Notes)", true},
        {"KMSyncAccountGoogleCalendar", KMProject::TasksOnly, "Errands (Notes)", false},
        {"KMSyncAccountCloud", KMProject::TasksAndNotes, nullptr, true},
        {"KMSyncAccountEvernote", KMProject::NotesOnly, "Errands (Tasks)", false},
        {"KMSyncAccountToodledo", KMProject::TasksAndNotes, nullptr, true},
        {"KMSyncAccountMail", KMProject::TasksAndNotes, nullptr, false},
        {"KMSyncAccountCalDAViCloud", KMProject::TasksAndNotes, nullptr, false},
        {"KMSyncAccountDesktop", KMProject::TasksAndNotes, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        ObjectRef<> cal;
        KMSyncAccount *a = accountWithCalendar(QString::fromLatin1(c.entity), &cal);
        ASSERT_NE(a, nullptr);
        a->setValue(u"syncNotes", true); // Toodledo's switch; the other entities have no such key
        ObjectRef<KMProject> p = project(QStringLiteral("Errands"));
        p->setContentType(KMProject::TasksAndNotes);
        p->setToMany(u"syncAccounts", {ObjectRef<>(a)});
        ObjectRef<KMCalTask> t = task(kNow + 86400);
        t->setToOne(u"calendar", cal.get());
        t->setToOne(u"project", p.get());
        repeatWeekly(t.get());
        ObjectRef<> n = note();
        n->setToOne(u"calendar", cal.get());
        n->setToOne(u"project", p.get());
        save();

        ObjectRef<KMCalTask> next = t->_setIsComplete(true);
        ASSERT_TRUE(next);
        const QStringList lines = km::test::linesLoggedBy(containerDir(), QStringLiteral("classes"), [&] { save(); });

        EXPECT_EQ(p->contentType(), c.contentType);
        KMProject *split = nullptr;
        for (ManagedObject *moved : {static_cast<ManagedObject *>(next.get()), n.get()})
            if (moved->toOne(u"project") != p.get())
                split = dynamic_cast<KMProject *>(moved->toOne(u"project"));
        if (c.splitOff) {
            ASSERT_NE(split, nullptr);
            EXPECT_EQ(split->title(), QString::fromLatin1(c.splitOff));
        } else {
            EXPECT_EQ(split, nullptr);
            EXPECT_EQ(next->project(), p.get());
            EXPECT_EQ(n->toOne(u"project"), p.get());
        }
        KMAbstractSyncInfo *record = recordOf(next.get(), a);
        EXPECT_EQ(record != nullptr, c.nextTaskRecord);
        if (record) {
            EXPECT_TRUE(record->value(u"needsSync").toBool());
        }
        const bool unknown = !a->knowsSupportedClassTypes();
        EXPECT_EQ(lines.filter(QStringLiteral("not checked")).size() > 0, unknown) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.filter(QStringLiteral("Fixing Content Type")).size() > 0,
                  c.contentType != KMProject::TasksAndNotes);
    }
}

// Items inserted in a calendar of each account (a project joining it directly) get a record of the
// account exactly when its service syncs their class; a Toodledo account with notes off gives notes none.
TEST_F(AccountClassTypesTest, InsertedItemsGetRecordsForTheClassesTheAccountSyncs)
{
    struct Case {
        const char *entity;
        bool syncNotes;
        const char *recorded; // T task, E event, N note, P project
    } cases[] = {
        {"KMSyncAccountGoogleTask", false, "TP"},
        {"KMSyncAccountGoogleCalendar", false, "E"},
        {"KMSyncAccountCloud", false, "TENP"},
        {"KMSyncAccountEvernote", false, "NP"},
        {"KMSyncAccountToodledo", true, "TNP"},
        {"KMSyncAccountToodledo", false, "TP"},
        {"KMSyncAccountMail", false, ""},
        {"KMSyncAccountDesktop", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        ObjectRef<> cal;
        KMSyncAccount *a = accountWithCalendar(QString::fromLatin1(c.entity), &cal);
        ASSERT_NE(a, nullptr);
        if (a->entity()->attribute(u"syncNotes"))
            a->setValue(u"syncNotes", c.syncNotes);
        save();

        ObjectRef<KMCalTask> t = task(kNow + 86400);
        t->setToOne(u"calendar", cal.get());
        ObjectRef<KMCalEvent> e = event(kNow + 86400, cal.get());
        ObjectRef<> n = note();
        n->setToOne(u"calendar", cal.get());
        ObjectRef<KMProject> p = project(QStringLiteral("Trip"));
        p->setToMany(u"syncAccounts", {ObjectRef<>(a)});
        save();

        QString recorded;
        const std::pair<char, ManagedObject *> items[] = {{'T', t.get()}, {'E', e.get()}, {'N', n.get()}, {'P', p.get()}};
        for (const auto &[letter, item] : items)
            if (KMAbstractSyncInfo *r = recordOf(item, a)) {
                recorded += QLatin1Char(letter);
                EXPECT_TRUE(r->value(u"needsSync").toBool()) << letter;
            }
        EXPECT_EQ(recorded, QString::fromLatin1(c.recorded));
    }
}

// An event moved between two calendars of one account: the Google calendar account's service moves
// it by a deletion in the old calendar and a new record; the cloud account keeps its record; an
// account of unknown classes keeps its record too and leaves no deleted-item record.
TEST_F(AccountClassTypesTest, MovingAnEventBetweenTwoCalendarsOfOneAccount)
{
    struct Case {
        const char *entity;
        QStringList deleted;
        bool sameRecord, newRecord;
    } cases[] = {
        {"KMSyncAccountGoogleCalendar", {"KMCalEvent ev-1 cal-A"}, false, true},
        {"KMSyncAccountCloud", {}, true, false},
        {"KMSyncAccountCalDAViCloud", {}, true, false},
        {"KMSyncAccountDesktop", {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entity);
        ObjectRef<> calA, calB;
        KMSyncAccount *a = accountWithCalendar(QString::fromLatin1(c.entity), &calA);
        ASSERT_NE(a, nullptr);
        calB = calendar();
        a->addToMany(u"calendarsToSync", calB.get());
        syncRecord(calA.get(), a, QStringLiteral("cal-A"));
        syncRecord(calB.get(), a, QStringLiteral("cal-B"));
        ObjectRef<KMCalEvent> e = event(kNow + 86400, calA.get());
        ObjectRef<> before = syncRecord(e.get(), a, QStringLiteral("ev-1"));
        save();
        const QStringList deletedBefore = deletedItems();

        e->setToOne(u"calendar", calB.get());
        save();

        QStringList deleted = deletedItems();
        for (const QString &line : deletedBefore)
            deleted.removeOne(line);
        EXPECT_EQ(deleted, c.deleted);
        KMAbstractSyncInfo *after = recordOf(e.get(), a);
        EXPECT_EQ(after == before.get(), c.sameRecord);
        EXPECT_EQ(after && after != before.get(), c.newRecord);
        if (after) {
            EXPECT_TRUE(after->value(u"needsSync").toBool());
        }
    }
}

} // namespace
} // namespace km::model::test
