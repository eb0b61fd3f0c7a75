// km_google_tasks_device: one device of a Google Tasks account, each run a separate process on
// its own container, so that it can be killed mid-sync while FakeGoogleTasks, served by the test,
// holds an answer.
//   km_google_tasks_device DIR APIROOT TOKENENDPOINT COMMAND [ARGS]
// DIR holds the device's container and settings; APIROOT and TOKENENDPOINT are the fake's. The
// account is made, and its sign-in stored in the keyring, on the first run. Commands: "sync" (one
// Full-two-way sync; prints "SYNCED" or "ERROR <text>"), "add N PREFIX LISTID" (N new tasks
// "PREFIX-0".. in the list's project, to be sent) and "dump" (one line "task <title>" per task
// of the account, sorted).
#include "model/ItemContainers.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccountGoogleTask.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/DeviceSync.h"
#include "sync/device/DeviceProgram.h"
#include "sync/google/GoogleApiService.h"
#include "sync/google/SyncOperationGoogleTasks.h"
#include "sync/oauth/OAuth2Auth.h"
#include "sync/oauth/OAuth2Config.h"

using km::oauth::OAuth2Auth;
using km::oauth::OAuth2Config;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

KMSyncAccount *tasksAccount(KMCalCalendarStore *s)
{
    const ObjectList found = ItemContainers::fetch(s, QStringLiteral("KMSyncAccountGoogleTask"), true);
    if (!found.isEmpty())
        return dynamic_cast<KMSyncAccount *>(found.first().get());
    KMSyncAccount *a = KMSyncAccountGoogleTask::addAccountUsingStore(s);
    if (!a)
        return nullptr;
    a->setValue(u"title", QStringLiteral("Google Tasks"));
    a->setUsername(QStringLiteral("user@example.com"));
    if (s->saveChanges())
        return nullptr;
    OAuth2Auth::create({OAuth2Config::kGoogle, QStringLiteral("at-s3cr3t"), QStringLiteral("rt-s3cr3t"),
                        km::Date::now().addingTimeInterval(3600), QStringLiteral("tasks"), QStringLiteral("user@example.com")})
        ->saveToKeychainForName(a->oauthKeychainKey());
    return a;
}

int addTasks(KMCalCalendarStore *s, int n, const QString &prefix, const QString &listID)
{
    KMSyncAccount *a = tasksAccount(s);
    auto *project = a ? dynamic_cast<KMProject *>(s->sourceObjectForUIDClassTypeSyncAccount(listID, QStringLiteral("KMProject"), a))
                      : nullptr;
    if (!project) {
        km::test::deviceOut(QStringLiteral("ERROR no project for the list"));
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(s, QStringLiteral("KMCalTask")));
        task->setToOne(u"calendar", a->toOne(u"defaultTaskCalendar"));
        task->setTitle(QStringLiteral("%1-%2").arg(prefix).arg(i));
        task->setProjectAndUpdateSyncAccountForProject(project);
        task->setSequence(32267);
    }
    return s->saveChanges() ? 1 : 0;
}

void dump(KMCalCalendarStore *s)
{
    QStringList lines;
    for (const ObjectRef<> &o : ItemContainers::fetch(s, QStringLiteral("KMCalTask"), true))
        if (!o->isKindOfEntity(u"KMProject"))
            lines << QStringLiteral("task ") + o->value(u"title").toString();
    km::test::deviceOutSorted(lines);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    km::test::DeviceProgram program(argc, argv);

    const QByteArray root = QByteArray(argv[2]);
    const QByteArray endpoint = QByteArray(argv[3]);
    OAuth2Config::setTestHook([endpoint](const QString &provider) -> std::optional<OAuth2Config> {
        return OAuth2Config{provider, endpoint, QStringLiteral("client-id"), QStringLiteral("cs-s3cr3t"),
                            OAuth2Config::ClientAuthentication::FormFields, 10};
    });
    km::google::GoogleApiService::setAPIRootHook([root] { return root; });
    SyncOperation::setEndSignalDelayForTesting(0);
    SyncOperationGoogleTasks::registerServices();

    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const QString command = QString::fromLatin1(argv[4]);
    int status = 2;
    if (command == u"sync")
        status = km::test::runFullTwoWaySync(tasksAccount(store), km::test::deviceOut);
    else if (command == u"add" && argc == 8)
        status = addTasks(store, QString::fromLatin1(argv[5]).toInt(), QString::fromUtf8(argv[6]), QString::fromUtf8(argv[7]));
    else if (command == u"dump")
        status = (dump(store), 0);
    return program.finish(status);
}
