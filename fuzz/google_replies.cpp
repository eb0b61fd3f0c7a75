// Google's replies other than event resources: the first byte picks the reader, the rest is the
// reply. 0: a failed reply's error envelope (with a status from the second byte); 1: a calendar-list
// entry (a JSON object) into the store; 2: a task's notes with their metadata block applied to a
// new task. Store changes are rolled back after each input.
#include "CalendarStoreFuzzSupport.h"
#include "model/KMCalTask.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/google/GoogleCalendarObjectTransformer.h"
#include "sync/google/GoogleCalendarTransformerHost.h"
#include "sync/google/GoogleErrors.h"
#include "sync/google/GoogleTasksObjectTransformer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

namespace {

class NoAccountHost : public km::google::GoogleCalendarTransformerHost {
public:
    km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *) override { return nullptr; }
    void cacheExceptionForCalendar(const QJsonObject &, const QJsonObject &) override {}
    double serverTimeDifferential() const override { return 0; }
    QString kmOwnerEmail() const override { return QStringLiteral("owner@example.org"); }
    QString kmOwnerName() const override { return QStringLiteral("Owner"); }
    QVariant syncAccountValue(const QString &key) const override
    {
        return key == QLatin1String("username") ? QVariant(QStringLiteral("bob")) : QVariant();
    }
};

const int kStatuses[] = {400, 401, 403, 404, 409, 410, 412, 429, 500, 503};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_google_replies");
    static NoAccountHost host;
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
    case 1:
        (void)calendars.transformIncomingCalendarListEntry(QJsonDocument::fromJson(body).object(), store);
        break;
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
