// The shared state of a store object, which items keep a weak reference to.
#pragma once

#include "platform/syscalendar/EKEventStore.h"
#include "platform/syscalendar/Occurrences.h"
#include "platform/syscalendar/VdirTree.h"

#include <QHash>
#include <map>
#include <mutex>

namespace km::syscal {

struct SourceEntry {
    EKSourcePtr source;
    std::shared_ptr<VdirTree> tree; // null when the folder is missing
    VdirTree::Token token = 0;
};

// One file of a folder as the store sees it: the tree's reading, or a pending write of its own.
struct EffectiveItem {
    QString fileName;
    FileStamp stamp;
    std::shared_ptr<const ParsedFile> file;
};

struct StoreCore {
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
    void postChanged() const;
};

// The calendar identifier of a folder and entity type; the source identifier of a root.
QString calendarIdentifierFor(const QString &folderPath, int entityType);
QString sourceIdentifierFor(const QString &rootPath);

} // namespace km::syscal
