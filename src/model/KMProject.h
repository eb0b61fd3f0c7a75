// A project: a task that owns tasks and notes. KMInternalProject holds the one built-in Inbox of a
// store, titled "Inbox" in every language.
#pragma once

#include "model/KMCalTask.h"

class KMProject : public KMCalTask
{
public:
    static inline const QString kInboxTitle = QStringLiteral("Inbox");
    enum ContentType : qint64 { TasksAndNotes = 1, NotesOnly = 100, TasksOnly = 101 };

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    // The store's Inbox; created (saved only when the store had no other changes) when missing.
    static KMProject *InboxUsingCalendarStore(KMCalCalendarStore *store);
    // The default store's Inbox, kept until the database closes (main thread).
    static KMProject *Inbox();

    bool isInbox() const;
    void setContentType(qint64 type) { setValue(u"externalTypeInteger", type); }
};

class KMInternalProject : public KMProject
{
};
