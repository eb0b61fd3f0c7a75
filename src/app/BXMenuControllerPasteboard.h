// The clipboard form of copied calendar items. A clipboard entry holds one value per type, so
// several items share one entry:
//   "com.almander.calendar.week.event": the keyed archive of the snapshot (one item, as a drag
//       writes it) or of the array of snapshots (several items);
//   text/plain, text/rtf: the texts of all items, in order;
//   "com.larvickworks.almander.AlmanderIDPasteboardItem": a keyed archive of the array of the
//       identifiers' string forms.
// Reading treats the clipboard as outside input: archives go through the coder's class allow-list
// and limits, identifiers through their strict parser; whatever is refused reads as nothing.
#pragma once

#include "intermediary/BXCalendarItem.h"
#include "store/AlmanderID.h"

#include <QList>
#include <QStringList>

class QMimeData;

class BXMenuControllerPasteboard {
public:
    // The clipboard entry of the snapshots (null items are left out); null when none is left.
    static QMimeData *mimeDataForItems(const QList<BXCalendarItemPtr> &items);
    // The clipboard entry of the identifiers (null ones are left out); null when none is left.
    static QMimeData *mimeDataForIdentifiers(const QList<AlmanderID> &identifiers);

    // The types of the current clipboard entry (empty without one).
    static QStringList currentTypes();
    // The snapshots of the current entry, in order; empty when it holds none or a refused archive.
    static QList<BXCalendarItemPtr> currentItems();
    // The identifiers of the current entry, in order; refused ones are left out.
    static QList<AlmanderID> currentIdentifiers();

    // The same readings of any entry.
    static QList<BXCalendarItemPtr> itemsFromMimeData(const QMimeData *data);
    static QList<AlmanderID> identifiersFromMimeData(const QMimeData *data);
};
