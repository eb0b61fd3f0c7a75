// The mirror of one system reminder list: a project that holds tasks only, titled and coloured
// like the list. A new project, or one whose title or colour changed, is written back as a list;
// the rows never take part in account sync. A row is used on its context's thread; only the main
// thread keeps the list between calls.
#pragma once

#include "model/KMProject.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/syscalendar/EKCalendar.h"

#include <QUrl>
#include <optional>

namespace km::syscal {
class EKEventStore;
}

class KMProjectEK : public KMProject {
public:
    static inline const QString kEntityName = QStringLiteral("KMProjectEK");
    // Registers the class for the "KMProjectEK" entity (after the data model's own classes).
    static void registerEntityClass();

    // The reminder store's list with the identifier; null when none (or no controller).
    static km::syscal::EKCalendarPtr EkCalendarFromIdentifier(const QString &identifier);
    static QString EKIdentifierStringFromURI(const QUrl &uri);
    // "kmek://calendar/%ld" of the hash of the external identifier.
    QUrl objectURI() const;

    // Holds a list that differs from the held one, takes key as the identifier and copies title
    // and colour.
    void setEkCalendarWithKey(const km::syscal::EKCalendarPtr &calendar, const QString &key);
    // Holds the list when none is held; copies title and colour when they differ. True when it did.
    bool updateDataIfNecessaryFromEkCalendar(const km::syscal::EKCalendarPtr &calendar);
    void _updateCoreDataPropertiesFromEK();
    bool _coreDataPropertiesNeedUpdating() const;

    // Main thread: the held list, dropped when stale and looked up again. Other threads: looked up
    // on every call.
    km::syscal::EKCalendarPtr ekCalendar();
    void setEkCalendar(const km::syscal::EKCalendarPtr &calendar) { m_ekCalendar = calendar; }
    bool ekObjectIsStale() const;
    std::optional<km::Date> timeEKObjectCached() const { return m_timeEKObjectCached; }
    void setTimeEKObjectCached(std::optional<km::Date> time) { m_timeEKObjectCached = time; }
    // The list's source kind, read once per awake (-1 until then); 0 without a list.
    int calendarSourceType();

    // Writes title (unless the list is immutable) and colour to the list, a new one in the source
    // of the default list when none is held. Before reminder access is known the row is held for
    // later instead. The store's refusal is logged and returned.
    km::Error saveChangesToEKStoreCommit(km::syscal::EKEventStore *store, bool commit);

    // ---- departures from the program's own projects ----
    bool isEvernoteProject() const { return false; }
    bool isEKReminder() const { return true; }
    QString imageRepresentation() const { return QStringLiteral("Folders_Reminder"); }
    QString smallImageRepresentation() const { return QStringLiteral("Folders_Reminder"); }
    km::ostore::ManagedObject *syncCalendar() const override;
    static qint64 _defaultContentType() { return TasksOnly; }
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override { return {}; }
    bool shouldUpdateSyncInfoRecordsOnSave() const override { return false; }
    void calendarStoreWillInsert(KMCalCalendarStore *store) override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;

protected:
    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void awakeFromRefresh() override;
    void prepareForDeletion() override;

private:
    km::syscal::EKCalendarPtr m_ekCalendar;
    std::optional<km::Date> m_timeEKObjectCached;
    int m_calendarSourceType = -1;
};
