// A Google event resource through the incoming conversion: the input is split at NUL bytes into
// the description, the private extended properties (a JSON object, else the value of both
// "locations" and "alarms") and the rest of the event (a JSON object). Changes are rolled back
// after each input. The host has no account, so the field steps run without records.
#include "CalendarStoreFuzzSupport.h"
#include "settings/KMDefaultKeys.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "platform/objectstore/Context.h"
#include "sync/google/GoogleCalendarObjectTransformer.h"
#include "sync/google/GoogleCalendarTransformerHost.h"

#include <QCoreApplication>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_google_event_incoming");
    static NoAccountHost host;
    static const km::google::GoogleCalendarObjectTransformer transformer(&host);
    if (!store)
        return 0;
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    QJsonObject event = QJsonDocument::fromJson(parts.value(2)).object();
    if (!event.contains(QLatin1String("start")))
        event.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), QStringLiteral("2024-03-12T09:00:00Z")}});
    event.insert(QStringLiteral("description"), QString::fromUtf8(parts.value(0)));
    QJsonObject priv = QJsonDocument::fromJson(parts.value(1)).object();
    if (priv.isEmpty() && parts.size() > 1) {
        priv.insert(QStringLiteral("locations"), QString::fromUtf8(parts.value(1)));
        priv.insert(QStringLiteral("alarms"), QString::fromUtf8(parts.value(1)));
    }
    event.insert(QStringLiteral("extendedProperties"), QJsonObject{{QStringLiteral("private"), priv}});
    const QJsonObject calendar{{QStringLiteral("id"), QStringLiteral("fuzz@group.calendar.google.com")},
                               {QStringLiteral("accessRole"), QStringLiteral("owner")},
                               {QStringLiteral("defaultReminders"), event.value(QLatin1String("defaultReminders"))}};
    (void)transformer.transformIncomingEvent(event, calendar, nullptr, store);
    store->managedObjectContext()->rollback();
    return 0;
}
