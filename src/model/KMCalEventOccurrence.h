// One cached occurrence row of a repeating event: a disposable copy of its root at one date. It
// shares the root's alarms, rule, tags and calendar, makes no sync or deleted-item records, and
// refuses changes to the series' exceptions and occurrences.
#pragma once

#include "model/KMCalEvent.h"

class KMCalEventOccurrence : public KMCalEvent {
public:
    static QStringList DefaultSortDescriptors() { return {}; }

    km::ostore::ObjectList exceptions() const override;
    QVariant value(QStringView key) const override;
    // The series' relationships change only through the root: these are refused with a warning.
    void setExceptions(const km::ostore::ObjectList &) { logRefusedMutator(QStringLiteral("setExceptions:")); }
    void addExceptionsObject(km::ostore::ManagedObject *) { logRefusedMutator(QStringLiteral("addExceptionsObject:")); }
    void removeExceptionsObject(km::ostore::ManagedObject *)
    {
        logRefusedMutator(QStringLiteral("removeExceptionsObject:"));
    }
    void addExceptions(const km::ostore::ObjectList &) { logRefusedMutator(QStringLiteral("addExceptions:")); }
    void removeExceptions(const km::ostore::ObjectList &) { logRefusedMutator(QStringLiteral("removeExceptions:")); }
    void addOccurrencesObject(km::ostore::ManagedObject *)
    {
        logRefusedMutator(QStringLiteral("addOccurrencesObject:"));
    }
    void removeOccurrencesObject(km::ostore::ManagedObject *)
    {
        logRefusedMutator(QStringLiteral("removeOccurrencesObject:"));
    }
    void addOccurrences(const km::ostore::ObjectList &) { logRefusedMutator(QStringLiteral("addOccurrences:")); }
    void removeOccurrences(const km::ostore::ObjectList &) { logRefusedMutator(QStringLiteral("removeOccurrences:")); }

    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override { return {}; }
    bool shouldUpdateSyncInfoRecordsOnSave() const override { return false; }
    void createDeletedItemRecordsIgnoringSyncAccounts(const QList<km::ostore::ObjectID> &) override {}

    // The copies an occurrence or exception gets of its source: notes container, attendees,
    // attachments, organizer and locations, each a new object with the original's attributes.
    static void copyOwnedObjectsFromEvent(KMCalEvent *target, const KMCalEvent *source);
    // Logs the refusal of a series mutator with the call stack.
    static void logRefusedMutator(const QString &selector);

    // While one lives, rows inserted on this thread wake with their uid only: their maker copies
    // every other value an event sets at insert (counts, creation date) from the root.
    class CopiedFromRoot {
    public:
        CopiedFromRoot();
        ~CopiedFromRoot();
        CopiedFromRoot(const CopiedFromRoot &) = delete;
        CopiedFromRoot &operator=(const CopiedFromRoot &) = delete;
    };

protected:
    void awakeFromInsert() override;
    void _myWillSave() override {}
    void prepareForDeletion() override;
};
