// Google's replies other than event resources: the first byte picks the reader, the rest is the
// reply. 0: a failed reply's error envelope (with a status from the second byte); 1: a calendar-list
// reply read as the API service reads a reply, each entry of a page (or the one entry of a resource)
// applied for a Google Calendar account whose store holds a calendar linked to "cal-1"; 2: a
// task's notes with their metadata block applied to a new task. Store changes are rolled back after
// each input.
#include "CalendarStoreFuzzSupport.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalTask.h"
#include "model/KMSyncAccount.h"
#include "model/KMSyncAccountGoogleCalendar.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleApiService.h"
#include "sync/google/GoogleCalendarObjectTransformer.h"
#include "sync/google/GoogleCalendarTransformerHost.h"
#include "sync/google/GoogleErrors.h"
#include "sync/google/GoogleTasksObjectTransformer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class AccountHost : public km::google::GoogleCalendarTransformerHost {
public:
    km::ostore::ObjectID account;
    km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *store) override
    {
        return account.isNull() ? nullptr : store->objectWithID(account);
    }
    void cacheExceptionForCalendar(const QJsonObject &, const QJsonObject &) override {}
    double serverTimeDifferential() const override { return 0; }
    QString kmOwnerEmail() const override { return QStringLiteral("owner@example.org"); }
    QString kmOwnerName() const override { return QStringLiteral("Owner"); }
    QVariant syncAccountValue(const QString &key) const override
    {
        return key == QLatin1String("username") ? QVariant(QStringLiteral("bob")) : QVariant();
    }
};

// A Google Calendar account and one calendar of it, "cal-1" with etag "etag-1".
void addAccount(KMCalCalendarStore *store, AccountHost &host)
{
    KMSyncAccount *account = KMSyncAccountGoogleCalendar::addAccountUsingStore(store);
    if (!account)
        abort();
    account->setUsername(QStringLiteral("bob@example.org"));
    if (store->saveChanges())
        abort();
    host.account = account->objectID();
    auto *calendar = dynamic_cast<KMCalCalendar *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalCalendar")));
    if (!calendar)
        abort();
    calendar->setValue(u"title", QStringLiteral("Work"));
    account->addToMany(u"calendarsToSync", calendar);
    if (km::ostore::ManagedObject *record = host.setUIDForObject(QStringLiteral("cal-1"), calendar, store))
        record->setValue(u"syncToken", QStringLiteral("etag-1"));
    if (store->saveChanges())
        abort();
}

const int kStatuses[] = {400, 401, 403, 404, 409, 410, 412, 429, 500, 503};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_google_replies");
    static AccountHost host;
    static const bool added = store ? (addAccount(store, host), true) : false;
    (void)added;
    static const km::google::GoogleCalendarObjectTransformer calendars(&host);
    static const km::google::GoogleTasksObjectTransformer tasks;
    if (!store || size < 2)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    switch (data[0] % 3) {
    case 0: {
        const int status = kStatuses[data[1] % std::size(kStatuses)];
        const km::google::GoogleError e = km::google::googleErrorFromReply(status, body);
        (void)km::google::errorFromGoogleError(e);
        (void)km::google::googleErrorForStatus(status, body);
        (void)km::google::isTransientGoogleReply(status, body);
        break;
    }
    case 1: {
        km::web::HttpResponse response;
        response.statusCode = 200;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8")));
        response.body = body;
        km::Error error;
        const km::google::GoogleResult result = km::google::GoogleApiService::resultFromReply(response, error);
        if (error)
            break;
        if (result.kind == km::google::GoogleResult::ListPage)
            for (const QJsonValue &entry : result.items)
                (void)calendars.transformIncomingCalendarListEntry(entry.toObject(), store);
        else
            (void)calendars.transformIncomingCalendarListEntry(result.object, store);
        break;
    }
    default: {
        const QString notes = QString::fromUtf8(body);
        (void)tasks.noteFromNoteString(notes);
        auto *task = dynamic_cast<KMCalTask *>(
            KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalTask")));
        if (task)
            tasks.populateTaskFromNoteMetaData(task, tasks.metaDataFromNoteString(notes));
        break;
    }
    }
    store->managedObjectContext()->rollback();
    return 0;
}
