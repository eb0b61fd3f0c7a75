// Google Tasks replies as a sync reads them: the first byte picks the page (even: a page of task
// lists, odd: a page of tasks of the list "list-1"), the second the Content-Type, the rest is the
// reply body. The body is read as the API service reads a reply, and each item is applied by the
// transformer of a new Full-two-way operation of a Tasks account that keeps metadata in notes. The
// store holds that list and two of its tasks (one a subtask) linked to the account, and a list and
// a task with no record; changes are rolled back after each input.
#include "CalendarStoreFuzzSupport.h"
#include "model/KMCalTask.h"
#include "model/KMProject.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountGoogleTask.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleApiService.h"
#include "sync/google/GoogleTasksObjectTransformer.h"
#include "sync/google/SyncOperationGoogleTasks.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char *const kContentTypes[] = {"application/json; charset=UTF-8", "application/json", "text/html", ""};

struct Fixture {
    KMCalCalendarStore *store = nullptr;
    km::ostore::ObjectID account;
};

KMCalTask *newTask(KMCalCalendarStore *store, KMSyncAccount *account, KMProject *project, const QString &title)
{
    auto *task = dynamic_cast<KMCalTask *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
    if (!task)
        abort();
    task->setTitle(title);
    task->setToOne(u"calendar", account->toOne(u"defaultTaskCalendar"));
    task->setToOne(u"project", project);
    return task;
}

std::shared_ptr<SyncOperationGoogleTasks> operationFor(KMSyncAccount *account)
{
    return SyncOperation::initWithAccountDelegateOperationType<SyncOperationGoogleTasks>(account, {},
                                                                                        SyncOperation::kFullTwoWay);
}

Fixture makeFixture()
{
    Fixture f;
    f.store = fuzz::openDefaultCalendarStore("fuzz_google_tasks_replies");
    if (!f.store)
        return f;
    KMSyncAccount *account = KMSyncAccountGoogleTask::addAccountUsingStore(f.store);
    if (!account)
        abort();
    account->setValue(u"title", QStringLiteral("Google Tasks"));
    account->setUsername(QStringLiteral("bob@example.org"));
    account->setValue(u"syncMetaDataInNotes", true);
    if (f.store->saveChanges())
        abort();
    f.account = account->objectID();
    const auto op = operationFor(account);
    auto *list = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::insertNewObjectOfType(f.store, QStringLiteral("KMProject")));
    if (!list)
        abort();
    list->setTitle(QStringLiteral("Errands"));
    account->addToMany(u"projects", list);
    KMCalTask *top = newTask(f.store, account, list, QStringLiteral("Buy milk"));
    KMCalTask *sub = newTask(f.store, account, list, QStringLiteral("Oat milk"));
    sub->setParentTask(top);
    const std::pair<const char *, km::ostore::ManagedObject *> linked[] = {
        {"list-1", list}, {"task-1", top}, {"task-2", sub}};
    for (const auto &[uid, object] : linked)
        if (km::ostore::ManagedObject *record = op->setUIDForObjectStore(QString::fromLatin1(uid), object, f.store))
            record->setValue(u"syncToken", QStringLiteral("etag-%1").arg(QLatin1String(uid)));
    auto *other = dynamic_cast<KMProject *>(KMCalCalendarStoreLookups::insertNewObjectOfType(f.store, QStringLiteral("KMProject")));
    if (!other)
        abort();
    other->setTitle(QStringLiteral("Local list"));
    newTask(f.store, account, other, QStringLiteral("Local task"));
    if (f.store->saveChanges())
        abort();
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Fixture f = makeFixture();
    if (!f.store || size < 2 || size > 256 * 1024)
        return 0;
    km::web::HttpResponse response;
    response.statusCode = 200;
    if (const char *type = kContentTypes[data[1] % std::size(kContentTypes)]; *type)
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(type)));
    response.body = QByteArray(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    km::Error error;
    const km::google::GoogleResult result = km::google::GoogleApiService::resultFromReply(response, error);
    if (error || result.kind != km::google::GoogleResult::ListPage)
        return 0;

    auto *account = dynamic_cast<KMSyncAccount *>(f.store->objectWithID(f.account));
    if (!account)
        abort();
    const auto op = operationFor(account);
    const km::google::GoogleTasksObjectTransformer transformer(op.get());
    if (data[0] % 2 == 0) {
        for (const QJsonValue &item : result.items)
            (void)transformer.transformIncomingTasklist(item.toObject(), f.store);
    } else {
        const QJsonObject tasklist{{QStringLiteral("id"), QStringLiteral("list-1")},
                                   {QStringLiteral("title"), QStringLiteral("Errands")},
                                   {QStringLiteral("updated"), QStringLiteral("2026-12-30T08:00:00.000Z")}};
        auto *project = dynamic_cast<KMProject *>(
            op->sourceObjectForUIDClassTypeStore(QStringLiteral("list-1"), QStringLiteral("KMProject"), f.store));
        for (const QJsonValue &item : result.items) {
            (void)transformer.transformIncomingTask(item.toObject(), tasklist, project, f.store);
            if (op->syncError())
                break; // a terminal report ends the page
        }
    }
    f.store->managedObjectContext()->rollback();
    return 0;
}
