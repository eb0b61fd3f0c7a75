// A change dictionary as the main application sends one, applied by the default store. The input
// is CBOR (a map, as the dictionary) or lines "key=value value ..." (a list of strings per key;
// one value alone stands for itself). In values "%U" stands for the store's UUID and "%0".."%3"
// for the URIs of its objects (an event, a task, a calendar, a deleted event), so that lookups
// reach past the URI checks.
#include "CalendarStoreFuzzSupport.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"

#include <QCborValue>
#include <cstddef>
#include <cstdint>

namespace {

QStringList objectURIs(KMCalCalendarStore *store)
{
    auto *context = store->managedObjectContext();
    auto calendar = context->insert(QStringLiteral("KMCalCalendar"));
    calendar->setValue(u"title", QStringLiteral("Fuzz"));
    auto event = context->insert(QStringLiteral("KMCalEvent"));
    event->setValue(u"title", QStringLiteral("Event"));
    event->setToOne(u"calendar", calendar.get());
    auto task = context->insert(QStringLiteral("KMCalTask"));
    task->setValue(u"title", QStringLiteral("Task"));
    task->setToOne(u"calendar", calendar.get());
    auto gone = context->insert(QStringLiteral("KMCalEvent"));
    gone->setValue(u"title", QStringLiteral("Gone"));
    gone->setToOne(u"calendar", calendar.get());
    km::Error error;
    if (!context->save(&error))
        return {};
    QStringList uris;
    for (const auto &o : {event, task, calendar, gone})
        uris << o->objectID().uriRepresentation().toString();
    context->deleteObject(gone.get());
    if (!context->save(&error))
        return {};
    return uris;
}

QString expand(QString s, const QString &uuid, const QStringList &uris)
{
    s.replace(QStringLiteral("%U"), uuid);
    for (qsizetype i = 0; i < uris.size(); ++i)
        s.replace(QStringLiteral("%") + QString::number(i), uris[i]);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_store_change_dictionary");
    static const QStringList uris = store ? objectURIs(store) : QStringList();
    if (uris.isEmpty() || size > 64 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString uuid = store->managedObjectContext()->coordinator()->storeUuid();
    QVariantMap dictionary;
    if (size > 0 && (data[0] & 0xe0) == 0xa0) {
        dictionary = QCborValue::fromCbor(bytes).toVariant().toMap();
    } else {
        for (const QByteArray &line : bytes.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QString key = QString::fromUtf8(line.left(eq));
            const QList<QByteArray> words = line.mid(eq + 1).split(' ');
            if (words.size() == 1) {
                dictionary.insert(key, expand(QString::fromUtf8(words[0]), uuid, uris));
                continue;
            }
            QVariantList list;
            for (const QByteArray &w : words)
                list << expand(QString::fromUtf8(w), uuid, uris);
            dictionary.insert(key, list);
        }
    }
    store->processCrossCalendarStoreChangeDictionary(dictionary);
    store->managedObjectContext()->rollback();
    return 0;
}
