/*
 * Supplies what the store tests share: a hook log guarded by a mutex, item and account classes
 * that find accounts and make sync records, and model versions read from JSON files. When a test
 * saves, the hooks of TestItem log the item's title and then run whatever function the test has
 * put into Hooks. A sync account answers a save with a new record tied to both the account and the
 * item. The hook state is static, so it passes from test to test unless it is reset.
 */
#include "SpineStoreTest.h"

#include "platform/objectstore/FetchRequest.h"

namespace spine {

std::mutex Hooks::mutex;
QStringList Hooks::log;
std::function<void(ManagedObject *, KMCalCalendarStore *)> Hooks::onInsert, Hooks::onSave;

void Hooks::reset()
{
    std::lock_guard lock(mutex);
    log.clear();
    onInsert = nullptr;
    onSave = nullptr;
}

void Hooks::add(const QString &line)
{
    std::lock_guard lock(mutex);
    log << line;
}

QStringList Hooks::take()
{
    std::lock_guard lock(mutex);
    // The exchange leaves the log empty under the same lock, so the next take answers only lines
    // added since this one.
    return std::exchange(log, {});
}

void TestItem::calendarStoreWillInsert(KMCalCalendarStore *store)
{
    // Logged before the extra work runs, so the line shows the title as it was when the hook was
    // entered.
    Hooks::add(QStringLiteral("insert %1").arg(value(u"title").toString()));
    if (Hooks::onInsert)
        Hooks::onInsert(this, store);
}

void TestItem::calendarStoreWillSave(KMCalCalendarStore *store)
{
    Hooks::add(QStringLiteral("save %1").arg(value(u"title").toString()));
    if (Hooks::onSave)
        Hooks::onSave(this, store);
}

ObjectList TestItem::syncAccountsToCreateRecordsForOnInsert() const
{
    km::ostore::FetchRequest request(QStringLiteral("KMSyncAccount"));
    // An item that is in no context gets an empty list, since there is nothing to fetch from.
    return context() ? context()->fetch(request) : ObjectList();
}

ObjectList TestItem::syncInfo() const
{
    // The model is asked first, because several entities share this class and one without the
    // relationship must answer an empty list.
    return entity()->relationship(u"syncInfo") ? toMany(u"syncInfo") : ObjectList();
}

km::ostore::ObjectRef<KMAbstractSyncInfo>
TestSyncAccount::addSyncInfoForObjectNeedsSync(ManagedObject *object, int needsSync)
{
    auto record = context()->insert(QStringLiteral("KMAbstractSyncInfo")).as<KMAbstractSyncInfo>();
    record->setToOne(u"account", this);
    // Anything that is not an alarm goes into the task relationship.
    record->setToOne(object->isKindOfEntity(u"KMCalAlarm") ? u"alarm" : u"task", object);
    record->setValue(u"objectType", object->entity()->name());
    // Another value, such as -1, leaves the attribute as the insertion made it.
    if (needsSync == 0 || needsSync == 1)
        record->setValue(u"needsSync", needsSync == 1);
    record->setValue(u"lastModified", QVariant::fromValue(km::Date::now()));
    return record;
}

std::shared_ptr<const km::ostore::Model> modelVersion(int n)
{
    static std::shared_ptr<const km::ostore::Model> models[3];
    // Each version is loaded once and then shared. The index is the version number itself, so n
    // must stay below 3.
    if (!models[n]) {
        QString error;
        models[n] = km::ostore::Model::fromFile(
            QStringLiteral(ALMANDER_SOURCE_DIR "/tests/store/data/spine-%1.json").arg(n), &error);
        if (!models[n])
            qFatal("spine model %d: %s", n, qPrintable(error));
    }
    return models[n];
}

std::shared_ptr<const km::ostore::ModelVersionSet> versionsUpTo(int n)
{
    auto set = std::make_shared<km::ostore::ModelVersionSet>();
    // For n = 2 the set holds versions 1 and 2, so a store written with version 1 can be
    // recognised and migrated.
    for (int i = 1; i <= n; ++i)
        set->add(modelVersion(i));
    return set;
}

void SpineStoreTest::registerEntityClasses()
{
    for (const char *name : {"KMCalTask", "KMCalAlarm", "KMCalEvent", "KMCalAttendee"})
        km::ostore::EntityClassRegistry::add<TestItem>(QString::fromLatin1(name));
    km::ostore::EntityClassRegistry::add<TestSyncAccount>(QStringLiteral("KMSyncAccount"));
    km::ostore::EntityClassRegistry::add<KMAbstractSyncInfo>(QStringLiteral("KMAbstractSyncInfo"));
}

ManagedObject *SpineStoreTest::insert(const QString &entity, const QString &title)
{
    auto o = context()->insert(entity);
    o->setValue(u"title", title);
    // The pointer carries no ownership: the reference in o ends here.
    return o.get();
}

} // namespace spine
