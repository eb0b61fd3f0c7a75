// How a calendar item snapshot leaves the program: its pasteboard types (the keyed archive, plain
// text, RTF), the text of its drag image, its iCalendar data and the .ics file a drop leaves in a
// folder (handed over as text/uri-list: the platform has no paste location to ask for).
#pragma once

#include "icalendar/ICEvent.h"
#include "intermediary/BXCalendarItem.h"
#include "platform/base/Error.h"

#include <QByteArray>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>
#include <memory>

class QDrag;
class QMimeData;
class QObject;

class BXCalendarItemTransfer {
public:
    static inline const QString kCalendarItemType = QStringLiteral("com.almander.calendar.week.event");
    static inline const QString kStringType = QStringLiteral("text/plain");
    static inline const QString kRTFType = QStringLiteral("text/rtf");
    static inline const QString kFileURLType = QStringLiteral("text/uri-list");

    // The archive, the string and the RTF type, in that order.
    static QStringList writableTypesForPasteboard();
    // A QByteArray for the archive and RTF, a QString for the string type, invalid for any other.
    static QVariant pasteboardPropertyListForType(const BXCalendarItem &item, const QString &type);
    // Only the archive type.
    static QStringList readableTypesForPasteboard();
    // The snapshot of the archive in data: only calendar item classes are accepted as the root,
    // with the coder's limits. Null (and a log line) for anything else.
    static BXCalendarItemPtr calendarItemFromMimeData(const QMimeData *data, km::Error *error = nullptr);
    // A lazily filled pasteboard item of the snapshot (a copy is kept). With a drop folder it also
    // offers text/uri-list: the .ics file written into that folder on the first request.
    static QMimeData *mimeDataForItem(const BXCalendarItemPtr &item, const QString &dropFolder = QString());
    // A drag of the item with the drag-image text rendered as its pixmap; the .ics of a drop is
    // written into dropFolder.
    static QDrag *dragForItem(const BXCalendarItemPtr &item, QObject *source, const QString &dropFolder);

    // The schedule text: for the drag image the short start (with its time for a timed event),
    // else "Scheduled: <start> to <end>". Empty for a task.
    static QString scheduleStringForDragWithImageDestination(const BXCalendarItem &item, bool imageDestination);
    // The drag-image schedule (bold) and the title, both in the item's colour darkened by a quarter.
    static std::unique_ptr<QTextDocument> attributedStringForDragImage(const BXCalendarItem &item);
    // The title (bold), then the schedule text, in the system font of size 12.
    static std::unique_ptr<QTextDocument> attributedStringForRTF(const BXCalendarItem &item);

    // iCalendar data (UTF-8) of the item: a task's e-mail data, an event's VEVENT in a calendar.
    // Empty when the identifier finds nothing in the default store.
    static QByteArray icsData(const BXCalendarItem &item);
    // The VEVENT of an event item, built from its store event in the default store; null for
    // anything else and when the store has no such event.
    static ICEventPtr icalEvent(const BXCalendarItem &item);
    // The .ics of the item as a new file in folder, named after its title (never replacing a file,
    // never outside the folder). An empty URL with error when nothing was written.
    static QUrl writePromisedFileInFolder(const BXCalendarItem &item, const QString &folder, km::Error *error);

    // The title the transfer shows: the dictionary's in the dictionary form, else the typed one.
    static QString itemTitle(const BXCalendarItem &item);
};
