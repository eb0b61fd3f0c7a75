/*
 * Inserts messages for the user into a store and finds them again by key pair and code. Without a
 * store argument, the thread decides the path: the main thread inserts into the default store,
 * while another thread saves through a temporary store on the same coordinator, whose save is
 * passed on to the default store.
 */
#include "model/KMUserMessage.h"

#include "model/ItemContainers.h"
#include "platform/base/Date.h"
#include "platform/base/MainThreadWait.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

KMUserMessage *KMUserMessage::logMessage(const QString &key1, const QString &key2, const QString &title,
                                         const QString &text, qint64 code, quint32 type,
                                         KMCalCalendarStore *store)
{
    auto *message = dynamic_cast<KMUserMessage *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMUserMessage")));
    if (!message)
        return nullptr;
    message->setValue(u"key1", key1);
    message->setValue(u"key2", key2);
    message->setValue(u"createdDate", QVariant::fromValue(km::Date::now()));
    message->setValue(u"title", title);
    message->setValue(u"text", text);
    message->setTypeIndicatorValue(type);
    message->setValue(u"code", code);
    return message;
}

void KMUserMessage::logMessage(const QString &key1, const QString &key2, const QString &title,
                               const QString &text, qint64 code, quint32 type)
{
    KMCalCalendarStore *defaultStore = KMCalCalendarStore::defaultCalendarStore();
    // Nothing is saved on this path.
    if (km::MainThreadWait::isMainThread()) {
        logMessage(key1, key2, title, text, code, type, defaultStore);
        return;
    }
    const auto coordinator = KMCalCalendarStore::persistentStoreCoordinator();
    if (!coordinator || !defaultStore)
        return;
    auto context = std::make_unique<km::ostore::Context>(coordinator);
    km::ostore::Context *raw = context.get();
    // The observer must be in place before the save below, as it is what carries the new message
    // to the default store. The raw pointer is needed because the context is about to move into
    // the temporary store.
    const quint64 token = raw->addDidSaveObserver([defaultStore](const km::ostore::SaveNotification &n) {
        defaultStore->backgroundManagedObjectContextDidSave(n);
    });
    KMCalCalendarStore own(std::move(context));
    logMessage(key1, key2, title, text, code, type, &own);
    own.saveChangesWaitingUntilMergeComplete();
    // The observer is removed before the temporary store is invalidated, and only if that store
    // still has its context.
    if (own.managedObjectContext())
        own.managedObjectContext()->removeDidSaveObserver(token);
    own.invalidateStoreReference();
}

bool KMUserMessage::hasMessage(const QString &key1, const QString &key2, const QList<qint64> &codes,
                               KMCalCalendarStore *store)
{
    // An empty code list can match nothing, so the answer is given without a fetch.
    if (!store || codes.isEmpty())
        return false;
    QVariantList list;
    for (qint64 code : codes)
        list << code;
    return !ItemContainers::fetch(store, QStringLiteral("KMUserMessage"), true,
                                  QStringLiteral("key1 == %@ AND key2 == %@ AND code IN %@"), {key1, key2, QVariant(list)})
                .isEmpty();
}
