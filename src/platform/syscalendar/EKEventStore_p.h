// The shared state of a store object, which items keep a weak reference to.
#pragma once

#include "platform/syscalendar/EKCalendar.h"
#include "platform/syscalendar/EKEvent.h"
#include "platform/syscalendar/EKPredicate.h"
#include "platform/syscalendar/EKReminder.h"
#include "platform/syscalendar/EKSource.h"
#include "platform/syscalendar/Occurrences.h"
#include "platform/syscalendar/VdirTree.h"

#include <QHash>
#include <map>
#include <mutex>

namespace km::syscal {

class EKEventStore;

struct SourceEntry {
    EKSourcePtr source;
    std::shared_ptr<VdirTree> tree; // null when the folder is missing
    VdirTree::Token token = 0;
    bool readOnly = false; // configured so: read, never written
};

// One file of a folder as the store sees it: the tree's reading, or a pending write of its own.
struct EffectiveItem {
    QString fileName;
    FileStamp stamp;
    std::shared_ptr<const ParsedFile> file;
};

// A write of this store object not yet committed; an empty text removes the file.
struct PendingWrite {
    std::shared_ptr<VdirTree> tree;
    QString folderName, folderPath, fileName;
    QByteArray text;
    std::shared_ptr<const ParsedFile> parsed;
    FileStamp expected; // the version read (null: a new file)
    // A move's removal of the file it left: the path of the write it waits for.
    QString afterWriteOf;
};

// The text an edit starts from and the version it must replace.
struct FileState {
    QByteArray text;
    std::shared_ptr<const ParsedFile> parsed;
    FileStamp expected;
};

struct StoreCore : ItemStore {
    const EKEventStore *owner = nullptr;
    QList<SourceEntry> sources;
    EKSourcePtr emptySource;
    mutable std::mutex mutex; // calendar objects and the pending overlay
    mutable QHash<QString, EKCalendarPtr> calendars;
    std::weak_ptr<StoreCore> self;

    // Calendars of the current snapshots, the known objects refreshed.
    QList<EKCalendarPtr> allCalendars() const;
    EKCalendarPtr calendarFor(const SourceEntry &s, const FolderState &f, int entityType) const;
    // The folder of a calendar in its source's snapshot (null when gone).
    const SourceEntry *sourceOf(const EKCalendar &c) const;
    // The items of one folder (of one kind), overlay applied.
    std::vector<EffectiveItem> itemsOf(const EKCalendar &c) const;

    // prototype: an event of the same component whose item fields are copied.
    EKEventPtr eventFrom(const EKCalendarPtr &cal, const EffectiveItem &item, const Occurrence &o,
                         const EKEvent *prototype = nullptr) const;
    EKReminderPtr reminderFrom(const EKCalendarPtr &cal, const EffectiveItem &item) const;
    std::shared_ptr<EKCalendarItem> itemFrom(const EKCalendarPtr &cal, const EffectiveItem &item) const;
    void fillCommon(EKCalendarItem &out, const EKCalendarPtr &cal, const EffectiveItem &item,
                    const ParsedComponent &c) const;
    QList<EKCalendarPtr> calendarsOrAll(const std::optional<QList<EKCalendarPtr>> &given, int entityType) const;

    QList<EKReminderPtr> reminders(const EKPredicate &predicate) const;
    bool refreshEvent(EKEvent &event) const override;
    bool refreshReminder(EKReminder &reminder) const override;

    std::vector<PendingWrite> pending;                                 // under mutex
    std::map<std::shared_ptr<const ParsedFile>, FileStamp> committed; // versions we wrote
    const SourceEntry *entryOf(const EKSourcePtr &source) const;
    void attachTree(SourceEntry &s, const QString &canonicalRoot);
    const SourceEntry *entryOfRoot(const QString &root) const;
    // Where a saved item now lives.
    void adopt(EKCalendarItem &item, const std::shared_ptr<const ParsedFile> &parsed, const SourceEntry &s,
               const QString &folderName, const QString &fileName) const;
    FileState currentFile(const SourceEntry &s, const ItemOrigin &origin) const;
    // Adds a write to the overlay (a second write of one file keeps the first expected version).
    km::Error stage(const SourceEntry &s, const QString &folderName, const QString &fileName, const QByteArray &text,
                    const FileStamp &expected, std::shared_ptr<const ParsedFile> *parsed,
                    const QString &afterWriteOf = QString());
    void postChanged() const;
};

// The calendar identifier of a folder and entity type; the source identifier of a root.
QString calendarIdentifierFor(const QString &folderPath, int entityType);
QString sourceIdentifierFor(const QString &rootPath);

} // namespace km::syscal
