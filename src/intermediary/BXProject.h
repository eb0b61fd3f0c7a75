// Snapshot of a project (a folder of tasks and notes), of the Inbox, or of a system reminder list.
// Its identifier names the calendar it is shown on. The sync account loads with the relationships,
// the tasks on their first read (once).
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "intermediary/BXSyncAccount.h"
#include "settings/Color.h"

#include <optional>

namespace km::syscal {
class EKCalendar;
}

class BXTask;

class BXProject : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXProject)
public:
    using Ptr = std::shared_ptr<BXProject>;
    using TaskSet = QList<std::shared_ptr<BXTask>>;

    // The calendar falls back to the project's sync calendar, then to the default task calendar of
    // the project's own store. Null for a null project.
    static Ptr initWithKmProjectOnCalendarPreFetchRelationships(ManagedObject *project, ManagedObject *calendar,
                                                                 bool preFetchRelationships);
    static Ptr initWithProject(ManagedObject *project, ManagedObject *calendar)
    {
        return initWithKmProjectOnCalendarPreFetchRelationships(project, calendar, false);
    }
    // Null for an object that is not a project.
    static Ptr initWithManagedObject(ManagedObject *object, bool preFetchRelationships = false);
    // A system reminder list: no tasks, no identifier of its own.
    static Ptr initWithEKObject(const km::syscal::EKCalendar &calendar);

    QString CoreDataClass() const override { return QStringLiteral("KMProject"); }
    // KMProjectEK for a reminder list, KMInternalProject for the Inbox, else KMProject.
    QString specificCoreDataClass() const override;
    // The Inbox is looked up (and made when missing), never by identifier.
    ManagedObject *originalManagedObjectWithStore(KMCalCalendarStore *store) const override;
    const BXPropertyTable &properties() const override;

    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    std::optional<km::Color> itemColor() const { return m_itemColor; }
    void setItemColor(const std::optional<km::Color> &c) { m_itemColor = c; }
    std::optional<km::Color> color() const { return m_color; }
    void setColor(const std::optional<km::Color> &c) { m_color = c; }
    // 0 parallel, 1 sequential folder, 2 single action.
    qint64 type() const { return m_type; }
    void setType(qint64 t) { m_type = t; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &v) { m_icon = v; }
    QString iconString() const { return m_iconString; }
    void setIconString(const QString &v) { m_iconString = v; }
    // 1 tasks and notes, 101 tasks only, 100 notes only.
    qint64 contentType() const { return m_contentType; }
    void setContentType(qint64 t) { m_contentType = t; }
    bool isInbox() const { return m_isInbox; }
    void setIsInbox(bool on) { m_isInbox = on; }
    bool automaticallyCompleteProjectWithLastTask() const { return m_autoComplete; }
    void setAutomaticallyCompleteProjectWithLastTask(bool on) { m_autoComplete = on; }
    std::shared_ptr<BXSyncAccount> syncAccount() const;
    void setSyncAccount(const std::shared_ptr<BXSyncAccount> &a) { m_syncAccount = a; }

    // Makes the snapshot of one of the project's store tasks (the task side passes it: the
    // project knows no task snapshots).
    using TaskMaker = std::shared_ptr<BXTask> (*)(ManagedObject *task);
    // Loaded once, by the first caller's maker; empty for a reminder list.
    TaskSet tasks(TaskMaker make) const;
    bool isEvernoteProject() const;
    QString folderImage() const;
    QString smallImageRepresentation() const;
    QString titleWithIcon() const;

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    QString m_title;
    std::optional<km::Color> m_itemColor;
    std::optional<km::Color> m_color;
    qint64 m_type = 1;
    QString m_icon;
    QString m_iconString;
    qint64 m_contentType = 1;
    bool m_isInbox = false;
    bool m_autoComplete = false;
    std::shared_ptr<BXSyncAccount> m_syncAccount;
    mutable std::optional<TaskSet> m_tasks;
    mutable std::mutex m_tasksMutex; // tasks load once, whichever thread reads first
};

using BXProjectPtr = std::shared_ptr<BXProject>;
