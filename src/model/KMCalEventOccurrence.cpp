/*
 * Sets up and tears down the rows that stand in for a repeating event at single dates. Reads of
 * the exceptions are passed on to the root found through rootItem, while attempts to change the
 * series are only logged. A per-thread counter, held up by CopiedFromRoot, decides how much a new
 * row does when it wakes. Owned children are duplicated one by one into the target's context.
 */
#include "model/KMCalEventOccurrence.h"

#include "platform/base/CallStack.h"
#include "platform/base/Log.h"
#include "platform/objectstore/Context.h"
#include "model/KMAbstractSyncInfo.h"
#include "model/WPCopying.h"
#include "store/KMCalCalendarStore.h"


using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

namespace {

// A depth count and not a flag, so nested scopes work: the inner one ending takes 2 to 1 and rows
// still wake as copies. Other threads keep their own count.
thread_local int t_copiedFromRoot = 0;

ObjectRef<> insertCopy(km::ostore::Context *ctx, const ManagedObject *original)
{
    ObjectRef<> copy = ctx->insert(original->entity()->name());
    copyPropertiesFromObject(copy.get(), original, true);
    return copy;
}

} // namespace

KMCalEventOccurrence::CopiedFromRoot::CopiedFromRoot()
{
    ++t_copiedFromRoot;
}

KMCalEventOccurrence::CopiedFromRoot::~CopiedFromRoot()
{
    --t_copiedFromRoot;
}

void KMCalEventOccurrence::awakeFromInsert()
{
    if (t_copiedFromRoot == 0) {
        KMCalEvent::awakeFromInsert();
        return;
    }
    // No sync record yet to take a uid from: a new one, as the store would give.
    if (uid().isEmpty())
        setPrimitiveValue(u"uid", KMAbstractSyncInfo::generateUuidString());
    businessLogic();
}

void KMCalEventOccurrence::logRefusedMutator(const QString &selector)
{
    KM_LOG_WARN(QStringLiteral("KMCalEventOccurrence Warning!  %1 is being called - this should only be called "
                               "on the root event.\n%2")
                    .arg(selector, km::callStackText(32)));
}

ObjectList KMCalEventOccurrence::exceptions() const
{
    const auto *root = dynamic_cast<const KMCalEvent *>(toOne(u"rootItem"));
    // A row that is its own rootItem would call itself without end; it gets an empty list, as does
    // a row with no root.
    return root && root != this ? root->exceptions() : ObjectList();
}

QVariant KMCalEventOccurrence::value(QStringView key) const
{
    // Reads by key must agree with exceptions(), so this key is answered from the root as well.
    if (key == u"exceptions") {
        QVariantList list;
        for (const ObjectRef<> &e : exceptions())
            list << QVariant::fromValue(e);
        return list;
    }
    return KMCalEvent::value(key);
}

void KMCalEventOccurrence::prepareForDeletion()
{
    if (KMCalCalendarStore::MigrationIsInProgress())
        return;
    // The root's alarms and rule stay while a live event uses them; nothing else is touched.
    cancelAndRemoveAlarms();
    cascadeDeleteRecurrenceRule();
}

void KMCalEventOccurrence::copyOwnedObjectsFromEvent(KMCalEvent *target, const KMCalEvent *source)
{
    km::ostore::Context *ctx = target->context();
    // Without notes on the source, the target keeps the container it has; otherwise the old one is
    // deleted before the copy takes its place.
    if (source->hasNotes()) {
        if (ManagedObject *old = target->toOne(u"notesInfo"))
            ctx->deleteObject(old);
        if (const ManagedObject *notes = source->toOne(u"notesInfo"))
            target->setToOne(u"notesInfo", insertCopy(ctx, notes).get());
    }
    for (const char16_t *key : {u"attendees", u"attachments", u"locations"}) {
        ObjectList copies;
        for (const ObjectRef<> &original : source->toMany(key))
            copies << insertCopy(ctx, original.get());
        // Sets the whole relationship, so an empty source list leaves the target with none.
        target->setToMany(key, copies);
    }
    if (const ManagedObject *organizer = source->toOne(u"organizer"))
        target->setToOne(u"organizer", insertCopy(ctx, organizer).get());
}
