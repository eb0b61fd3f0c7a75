// A message for the user (at present the sync accounts' errors), kept in the store until the
// account that logged it clears it.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"

class KMUserMessage : public km::ostore::ManagedObject, public KMCalCalendarStoreObject
{
public:
    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }

    // Inserts the message into the store; not saved.
    static KMUserMessage *logMessage(const QString &key1, const QString &key2, const QString &title,
                                     const QString &text, qint64 code, quint32 type,
                                     KMCalCalendarStore *store);
    // Any thread. On the main thread the message waits for the default store's next save; elsewhere
    // it is saved through a store of its own (so no other pending change of the caller is saved) and
    // merged into the default store before this returns.
    static void logMessage(const QString &key1, const QString &key2, const QString &title,
                           const QString &text, qint64 code, quint32 type);

    // Whether the store holds a message of the keys with one of the codes (pending ones included).
    static bool hasMessage(const QString &key1, const QString &key2, const QList<qint64> &codes,
                           KMCalCalendarStore *store);

    quint32 typeIndicatorValue() const { return quint32(value(u"typeIndicator").toLongLong()); }
    void setTypeIndicatorValue(quint32 type) { setValue(u"typeIndicator", qint64(type)); }
};
