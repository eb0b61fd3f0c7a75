// km_toodledo_device: one device of a Toodledo account, each run a separate process on its own
// container, so that two of them sync through one FakeToodledo the test serves.
//   km_toodledo_device DIR APIBASE TOKENENDPOINT COMMAND
// DIR holds the device's container and settings; APIBASE and TOKENENDPOINT are the fake's. The
// account's authorisation is stored in the keyring when the account is made. Commands: "create"
// (the account, folders, contexts, tasks with their meta values and a subtask, notes), "edit"
// (renames, changed values, a task and a note deleted), "sync" (one Full-two-way sync; prints
// "SYNCED" or "ERROR <text>"), "dump" (one line per item without service ids, sorted) and
// "add:N:PREFIX" (N new tasks waiting to be sent).
#include "model/ItemContainers.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalFCPriority.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "model/KMContext.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountToodledo.h"
#include "platform/base/MainThreadWait.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/DeviceSync.h"
#include "sync/SyncOperationQueue.h"
#include "sync/device/DeviceProgram.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"
#include "sync/toodledo/SyncOperationToodledo.h"
#include "platform/web/HttpClient.h"

#include <mutex>

using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// Returns the first account in the container, or makes one with its two default calendars and its
// stored tokens. Every command goes through here, so whichever runs first on a new container
// creates the account and later runs find it. An account that exists is returned as it is; its
// tokens are not written again.
KMSyncAccount *toodledoAccount(KMCalCalendarStore *s)
{
    const ObjectList found = ItemContainers::fetch(s, SyncOperationToodledo::kAccountEntity, true);
    if (!found.isEmpty())
        return dynamic_cast<KMSyncAccount *>(found.first().get());
    auto *a = dynamic_cast<KMSyncAccount *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, SyncOperationToodledo::kAccountEntity));
    a->setValue(u"title", QStringLiteral("Toodledo"));
    a->setValue(u"syncNotes", true);
    for (const char *role : {"defaultTaskCalendar", "defaultNotesCalendar"}) {
        // The role text serves twice, as the calendar's title and as the name of the relation that
        // points to it. create and addTasks later read those relations to place their tasks and
        // notes.
        ManagedObject *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QString::fromLatin1(role));
        a->setToOne(QString::fromLatin1(role), calendar);
    }
    s->saveChanges();
    // The expiry is set 7200 seconds, two hours, after the account is made, so that the processes
    // started after this one find tokens that have not run out.
    OAuth2Auth::create({OAuth2Config::kToodledo, QStringLiteral("at-s3cr3t"), QStringLiteral("rt-s3cr3t"),
                        km::Date::now().addingTimeInterval(7200), QStringLiteral("basic tasks notes write"), QString()})
        ->saveToKeychainForName(a->oauthKeychainKey());
    return a;
}

// The item's record of the account, waiting to be sent.
void markForSending(KMSyncAccount *a, ManagedObject *item)
{
    // Reuses the item's record for this account if there is one and adds one otherwise, so marking
    // an item twice leaves it with the same record. The mark is set on the object in memory; the
    // caller has to call saveChanges afterwards to keep it.
    ManagedObject *record = KMCalCalendarStore::syncInfoForItemWithAccount(item, a);
    if (!record)
        record = a->addSyncInfoForObjectNeedsSync(item, 1).get();
    if (record)
        record->setValue(u"needsSync", true);
}

// Makes an object of the named entity and casts it to T. The cast gives null when the entity's
// class is not T, and the callers use the result unchecked, so the name and the type have to
// match.
template <typename T>
T *insert(KMCalCalendarStore *s, const char *entity)
{
    return dynamic_cast<T *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QString::fromLatin1(entity)));
}

// Finds an item by its exact title, or returns null. With equal titles the first one fetched is
// taken, so the titles a command looks up should be unique within their entity.
ManagedObject *byTitle(KMCalCalendarStore *s, const QString &entity, const QString &title)
{
    const ObjectList found = ItemContainers::fetch(s, entity, true, QStringLiteral("title == %@"), {title});
    return found.isEmpty() ? nullptr : found.first().get();
}

// Fills the container in a fixed order: folders and contexts are saved and marked, then tasks and
// notes are made and saved, then those are marked. The last save also stores the marks. The fixed
// titles matter beyond this method, since edit looks its items up by them.
int create(KMCalCalendarStore *s)
{
    KMSyncAccount *a = toodledoAccount(s);
    ObjectList folders, contexts;
    for (const char *title : {"Work", "Home"}) {
        auto *p = insert<KMProject>(s, "KMProject");
        p->setTitle(QString::fromLatin1(title));
        p->setCalendar(a->toOne(u"defaultTaskCalendar"));
        a->addToMany(u"projects", p);
        folders.append(ObjectRef<>(p));
    }
    for (const char *title : {"Office", "Phone"}) {
        ManagedObject *c = insert<ManagedObject>(s, "KMContext");
        c->setValue(u"title", QString::fromLatin1(title));
        a->addToMany(u"contexts", c);
        contexts.append(ObjectRef<>(c));
    }
    s->saveChanges();
    for (const ObjectRef<> &o : folders + contexts)
        markForSending(a, o.get());
    const km::Date base = km::Date::fromUnixTime(1709632800); // 2024-03-05 10:00 UTC
    KMCalTask *first = nullptr;
    // The remainders spread the features over six tasks so that their combinations differ. Task 3,
    // for example, has priority 10, no flag, a due date, 40 percent, the folder "Home" and the
    // context "Phone".
    for (int i = 0; i < 6; ++i) {
        auto *t = insert<KMCalTask>(s, "KMCalTask");
        t->setCalendar(a->toOne(u"defaultTaskCalendar"));
        t->setTitle(QStringLiteral("Task %1").arg(i));
        // Walks through the five local priorities, 0, 1, 5, 10 and 15 for tasks 0 to 4; Task 5
        // starts again at 0.
        t->setPriority(QList<qint64>{0, 1, 5, 10, 15}[i % 5]);
        t->setFlagged(i % 2 == 0);
        t->setValue(u"sequence", i + 1);
        // Tasks 2 and 5 stay without a due date. The others are all-day, i days after the base, so
        // Task 4 is due on 2024-03-09.
        if (i % 3 != 2) {
            t->setIsAllDay(true);
            t->setEndDate(base.addingTimeInterval(86400.0 * i));
        }
        if (i == 3)
            t->setValue(u"percentComplete", qlonglong(40));
        if (i == 4)
            t->setValue(u"FCPriority", QVariant::fromValue(KMCalFCPriority(QStringLiteral("B"), 2)));
        t->setNotes(QStringLiteral("about task %1").arg(i));
        t->setToOne(u"project", folders.at(i % 2).get());
        t->setToOne(u"context", contexts.at(i % 2).get());
        // Task 5 becomes a subtask of Task 0. The pointer is set in the first pass, below this
        // check, and is therefore filled long before it is needed.
        if (i == 5)
            t->setParentTask(first);
        if (i == 0)
            first = t;
    }
    for (int i = 0; i < 2; ++i) {
        auto *n = insert<KMCalNote>(s, "KMCalNote");
        n->setToOne(u"calendar", a->toOne(u"defaultNotesCalendar"));
        n->setValue(u"title", QStringLiteral("Note %1").arg(i));
        n->setNotes(QStringLiteral("note body %1").arg(i));
    }
    s->saveChanges();
    // Marks whatever the two fetches return, not just what was made above. An item that already
    // has a record keeps it and is simply marked again.
    for (const char *entity : {"KMCalTask", "KMCalNote"})
        for (const ObjectRef<> &o : ItemContainers::fetch(s, QString::fromLatin1(entity), true))
            markForSending(a, o.get());
    return s->saveChanges() ? 1 : 0;
}

int edit(KMCalCalendarStore *s)
{
    // Works on the items create made, or on copies of them that a sync brought to this device.
    // They are looked up by title before anything is renamed, because the old titles are the keys.
    // If one is missing the method returns 1 before changing any item.
    KMSyncAccount *a = toodledoAccount(s);
    auto *renamed = dynamic_cast<KMCalTask *>(byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 1")));
    auto *moved = dynamic_cast<KMCalTask *>(byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 3")));
    ManagedObject *gone = byTitle(s, QStringLiteral("KMCalTask"), QStringLiteral("Task 2"));
    auto *note = dynamic_cast<KMCalNote *>(byTitle(s, QStringLiteral("KMCalNote"), QStringLiteral("Note 0")));
    ManagedObject *goneNote = byTitle(s, QStringLiteral("KMCalNote"), QStringLiteral("Note 1"));
    ManagedObject *folder = byTitle(s, QStringLiteral("KMProject"), QStringLiteral("Home"));
    if (!renamed || !moved || !gone || !note || !goneNote || !folder)
        return 1;
    // Each change differs from what create set: Task 1 goes from priority 1 to 15, Task 3 gets a
    // flag, goes from 40 to 80 percent and moves from "Home" to "Work". A sync that loses one of
    // them therefore shows in the dump.
    renamed->setTitle(QStringLiteral("Task 1 edited"));
    renamed->setPriority(15);
    moved->setFlagged(true);
    moved->setValue(u"percentComplete", qlonglong(80));
    moved->setToOne(u"project", byTitle(s, QStringLiteral("KMProject"), QStringLiteral("Work")));
    note->setNotes(QStringLiteral("note body 0 edited"));
    folder->setValue(u"title", QStringLiteral("House"));
    // The casts give the list one element type, which a braced list in a range loop needs. The two
    // items to be deleted are not marked; they go through deleteObject below.
    for (ManagedObject *o : {static_cast<ManagedObject *>(renamed), static_cast<ManagedObject *>(moved), static_cast<ManagedObject *>(note), folder})
        markForSending(a, o);
    s->saveChanges();
    // The edits are saved before the deletions start, and the second save stores the deletions.
    // Its result decides the exit status.
    KMCalCalendarStoreLookups::deleteObject(s, gone);
    KMCalCalendarStoreLookups::deleteObject(s, goneNote);
    return s->saveChanges() ? 1 : 0;
}

// "add:N:PREFIX": N new tasks "PREFIX 0".. waiting to be sent.
int addTasks(KMCalCalendarStore *s, int n, const QString &prefix)
{
    // The prefix is whatever follows the second colon of the command, so "add:3:a:b" makes "a:b 0"
    // to "a:b 2". A count of 0, which is also what toInt gives for text that is no number, adds
    // nothing.
    KMSyncAccount *a = toodledoAccount(s);
    // Remembers the new tasks so that they alone are marked after the save, unlike create, which
    // marks everything it fetches.
    QList<ObjectRef<>> made;
    for (int i = 0; i < n; ++i) {
        auto *t = insert<KMCalTask>(s, "KMCalTask");
        t->setCalendar(a->toOne(u"defaultTaskCalendar"));
        t->setTitle(QStringLiteral("%1 %2").arg(prefix).arg(i));
        made.append(ObjectRef<>(t));
    }
    s->saveChanges();
    for (const ObjectRef<> &o : made)
        markForSending(a, o.get());
    s->saveChanges();
    return 0;
}

int sync(KMCalCalendarStore *s)
{
    // Fetches the account anew in this process; the result of the sync run becomes the exit
    // status.
    return km::test::runFullTwoWaySync(toodledoAccount(s), km::test::deviceOut);
}

// A missing object gives "-", so a task without folder, context or parent still fills its place in
// the dump line.
QString titleOf(const ManagedObject *o) { return o ? o->value(u"title").toString() : QStringLiteral("-"); }

QString dateText(const QVariant &v)
{
    // Prints whole seconds and drops any fraction. A null value or one that holds no date gives
    // "-".
    return v.canConvert<km::Date>() && !v.isNull() ? QString::number(qint64(v.value<km::Date>().seconds())) : QStringLiteral("-");
}

void dump(KMCalCalendarStore *s)
{
    KMSyncAccount *a = toodledoAccount(s);
    QStringList lines;
    for (const ObjectRef<> &p : a->toMany(u"projects"))
        lines << QStringLiteral("folder \"%1\"").arg(titleOf(p.get()));
    for (const ObjectRef<> &c : a->toMany(u"contexts"))
        lines << QStringLiteral("context \"%1\"").arg(titleOf(c.get()));
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalTask"), true)) {
        auto *t = dynamic_cast<KMCalTask *>(o.get());
        // Rows of the entity KMProject are left out, since folders have lines of their own from
        // the loop above.
        if (!t || t->isKindOfEntity(u"KMProject"))
            continue;
        const std::optional<KMCalFCPriority> fc = KMCalFCPriority::fromValue(t->value(u"FCPriority"));
        // Each single arg call fills the lowest marker still open, so the calls must stay in the
        // order of the numbers. The last call fills %8 to %12 in one pass, so a percent sign
        // inside a folder title or a note text is not taken for a marker.
        lines << QStringLiteral("task \"%1\" pri=%2 flag=%3 due=%4/%5 percent=%6 seq=%7 fc=%8 folder=\"%9\" context=\"%10\" "
                                "parent=\"%11\" notes=\"%12\"")
                     .arg(t->title())
                     .arg(t->priority())
                     .arg(t->flagged())
                     .arg(dateText(t->value(u"endDateInternal")))
                     .arg(t->isAllDay())
                     .arg(t->percentComplete())
                     .arg(t->value(u"sequence").toLongLong())
                     .arg(fc ? fc->priorityString() : QStringLiteral("-"), titleOf(t->toOne(u"project")),
                          titleOf(t->toOne(u"context")), titleOf(t->parentTask()), t->notes());
    }
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalNote"), true))
        lines << QStringLiteral("note \"%1\" body=\"%2\"").arg(titleOf(o.get()), dynamic_cast<KMCalNote *>(o.get())->notes());
    // Sorted on output, so the order in which the store returns its rows makes no difference
    // between two devices.
    km::test::deviceOutSorted(lines);
}

} // namespace

int main(int argc, char **argv)
{
    // The program name and four arguments. Status 2 stands for a wrong call, here and for an
    // unknown command below; 1 is a command that failed.
    if (argc != 5)
        return 2;
    km::test::DeviceProgram program(argc, argv);

    const QByteArray endpoint = QByteArray(argv[3]);
    // Gives the fake's token endpoint for whatever provider is asked for. The endpoint is captured
    // by value because the hook stays set after this statement.
    OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
        return OAuth2Config{provider, endpoint, QStringLiteral("Tavrosa"), QStringLiteral("cs-s3cr3t"),
                            OAuth2Config::ClientAuthentication::HttpBasic, 10};
    });
    SyncOperationToodledo::setAPIBaseForTesting(QString::fromLatin1(argv[2]));
    auto client = std::make_shared<km::web::HttpClient>();
    // A wait of zero seconds before a retry keeps the test runs short, as does the end signal
    // delay of zero below.
    client->setRetryBackoff({0.0});
    SyncOperationToodledo::setSharedHttpClientForTesting(client);
    SyncOperation::setEndSignalDelayForTesting(0);
    // Called after the address, the client and the delay are replaced, and before a command can
    // start a sync, so that no request of this process goes to the real service.
    SyncOperationToodledo::registerServices();

    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const QString command = QString::fromLatin1(argv[4]);
    // Stays 2 if none of the branches below takes the command.
    int status = 2;
    if (command == u"create")
        status = create(store);
    else if (command == u"edit")
        status = edit(store);
    else if (command == u"sync")
        status = sync(store);
    else if (command == u"dump")
        status = (dump(store), 0);
    else if (command.startsWith(u"add:"))
        status = addTasks(store, command.section(u':', 1, 1).toInt(), command.section(u':', 2));
    // The callback takes the client out of SyncOperationToodledo again; main's own pointer keeps
    // it alive until main returns.
    return program.finish(status, [] { SyncOperationToodledo::setSharedHttpClientForTesting(nullptr); });
}
