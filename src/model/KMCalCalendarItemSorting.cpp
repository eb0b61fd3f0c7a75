/*
 * Orders mixed lists by first sorting each object into a kind and then, for two of the same kind,
 * handing over to that kind's own comparison. Results are reduced to -1, 0 or 1.
 */
#include "KMCalCalendarItemSorting.h"

#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "platform/predicate/TextMatching.h"

using km::ostore::ManagedObject;

namespace
{

// The declaration order is the sort order between kinds, because the comparison applies < to these
// values.
enum class ItemKind { Foreign, Event, Task, Note };

ItemKind kindOf(const ManagedObject *item)
{
    // A null object counts as foreign, so it sorts ahead of real items and equals another null.
    if (!item)
        return ItemKind::Foreign;
    if (item->isKindOfEntity(u"KMCalEvent"))
        return ItemKind::Event;
    if (item->isKindOfEntity(u"KMCalTask"))
        return ItemKind::Task;
    if (item->isKindOfEntity(u"KMCalNote"))
        return ItemKind::Note;
    return ItemKind::Foreign;
}

int sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

} // namespace

int compareCalendarItemsByKind(const ManagedObject *a, const ManagedObject *b, KMTaskOrderTag tag)
{
    const ItemKind ka = kindOf(a), kb = kindOf(b);
    if (ka != kb)
        return ka < kb ? -1 : 1;
    switch (ka) {
    case ItemKind::Event:
        return sign(KMCalEvent::compareEvents(a, b));
    case ItemKind::Task:
        return sign(compareTasksByDueDate(a, b, tag));
    case ItemKind::Note:
        return sign(compareNotesForDisplay(a, b, tag));
    case ItemKind::Foreign:
        break;
    }
    return 0;
}

int compareItemsByTitle(const ManagedObject *a, const ManagedObject *b)
{
    constexpr int fold = km::pred::CaseInsensitive | km::pred::DiacriticInsensitive;
    // A null object compares like one with an empty title.
    const QString ta = a ? a->value(u"title").toString() : QString();
    const QString tb = b ? b->value(u"title").toString() : QString();
    return sign(km::pred::codePointCompare(km::pred::foldString(ta, fold), km::pred::foldString(tb, fold)));
}
