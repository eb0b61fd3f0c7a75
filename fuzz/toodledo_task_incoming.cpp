// A Toodledo task dictionary (with its meta text) through the incoming conversion: the input is
// split at the first NUL byte into the task (a JSON object) and the meta text. Changes are rolled
// back after each input. The host's account is made once, with a task calendar and alarm sync on.
#include "CalendarStoreFuzzSupport.h"
#include "model/KMSyncAccount.h"
#include "platform/objectstore/Context.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "sync/toodledo/ToodledoObjectTransformer.h"
#include "sync/toodledo/ToodledoTransformerHost.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstddef>
#include <cstdint>

namespace {

class FuzzHost : public km::toodledo::ToodledoTransformerHost {
public:
    km::ostore::ManagedObject *account = nullptr;
    QMap<QString, QStringList> orphans;
    km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *) override { return account; }
    void logSyncAlert(const QString &, const QString &, const QString &, qint64, bool, KMCalCalendarStore *) override {}
    int subscriptionLevel() const override { return 1; }
    bool syncAlarms() const override { return true; }
    QString pendingParentMarker() const override { return QStringLiteral("fuzz"); }
    QMap<QString, QStringList> &orphanTasks() override { return orphans; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_toodledo_task_incoming");
    static FuzzHost host;
    static const km::toodledo::ToodledoObjectTransformer transformer(&host);
    if (!store || size > 1 << 16)
        return 0;
    if (!host.account) {
        host.account = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMSyncAccountToodledo"));
        km::ostore::ManagedObject *calendar = KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalCalendar"));
        if (!host.account || !calendar)
            return 0;
        host.account->setToOne(u"defaultTaskCalendar", calendar);
        store->managedObjectContext()->save();
    }
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = bytes.indexOf('\0');
    QJsonObject task = QJsonDocument::fromJson(bytes.left(nul < 0 ? bytes.size() : nul)).object();
    if (nul >= 0)
        task.insert(QStringLiteral("meta"), QString::fromUtf8(bytes.mid(nul + 1)));
    (void)transformer.transformIncomingTask(task, store);
    store->managedObjectContext()->rollback();
    host.orphans.clear();
    return 0;
}
