// A calendar: the container of events, tasks and notes, with its colour, zone and sync accounts.
// KMInternalCalendar holds the calendars the program makes itself (task, notes, travel and sample
// calendars, the one standing for the system reminders, and the sync accounts' own ones).
#pragma once

#include "foundation/dates/TimeZone.h"
#include "model/KMCalCalendarStoreObject.h"
#include "model/KMUIDProtocol.h"
#include "platform/objectstore/ManagedObject.h"
#include "settings/Color.h"

#include <QHash>
#include <QVariantList>
#include <optional>

inline const QString CalCalendarTypeInternal = QStringLiteral("CalCalendarTypeInternal");
inline const QString CalCalendarTypeInternalForReminders =
    QStringLiteral("CalCalendarTypeInternalForReminders");
inline const QString CalCalendarTypeInternalForSyncAccount =
    QStringLiteral("CalCalendarTypeInternalForSyncAccount");
inline const QString CalCalendarTypeSubscription = QStringLiteral("CalCalendarTypeSubscription");
inline const QString CalCalendarTypeLocal = QStringLiteral("CalCalendarTypeLocal");
inline const QString CalCalendarTypeCalDAV = QStringLiteral("CalCalendarTypeCalDAV");
inline const QString CalCalendarTypeIMAP = QStringLiteral("CalCalendarTypeIMAP");
inline const QString CalCalendarTypeBirthday = QStringLiteral("CalCalendarTypeBirthday");

class KMCalCalendar : public km::ostore::ManagedObject,
                      public KMCalCalendarStoreObject,
                      public virtual KMUIDProtocol
{
public:
    enum InternalID : qint64 {
        TaskCalendarID = 0,
        NotesCalendarID = 1,
        TravelCalendarID = 2,
        SampleCalendarID = 3
    };
    // Group titles of system-calendar mirrors start with this (a plain prefix every font shows).
    static inline const QString kSystemCalendarGroupPrefix = QStringLiteral("- ");

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }

    // Inserts a built-in calendar titled with the localized key, coloured from the colour setting
    // (older "~" texts rewritten, a clear colour repaired to black) or black; saves the store only
    // when it had no other changes.
    static KMCalCalendar *createKMBuiltInCalendarUsingStore(KMCalCalendarStore *store,
                                                            const QString &titleKey, qint64 internalID,
                                                            const QString &defaultColorKey);
    // The internal calendars with the id, the built-in one created when there is none.
    static km::ostore::ObjectList internalTaskCalendarsUsingStore(KMCalCalendarStore *store);
    static km::ostore::ObjectList internalNotesCalendarsUsingStore(KMCalCalendarStore *store);
    static km::ostore::ObjectList internalTravelCalendarsUsingStore(KMCalCalendarStore *store);
    static km::ostore::ObjectList internalSampleCalendarsUsingStore(KMCalCalendarStore *store);
    // The same lists of the default store.
    static km::ostore::ObjectList internalTaskCalendars();
    static km::ostore::ObjectList internalNotesCalendars();
    static km::ostore::ObjectList internalSampleCalendars();
    // The calendar standing for the system reminders; inserted, not saved, when missing.
    static KMCalCalendar *KMBuiltInReminderCalendarUsingStore(KMCalCalendarStore *store);
    // The first of the list of type "CalCalendarTypeInternal"; null when none.
    static KMCalCalendar *KMBuiltInTaskCalendarUsingStore(KMCalCalendarStore *store);
    static KMCalCalendar *KMBuiltInNotesCalendarUsingStore(KMCalCalendarStore *store);
    static KMCalCalendar *KMBuiltInTravelCalendarUsingStore(KMCalCalendarStore *store);
    static KMCalCalendar *KMBuiltInTaskCalendar();
    static KMCalCalendar *KMBuiltInNotesCalendar();
    static KMCalCalendar *KMSampleDataCalendar();
    static qint64 countOfInternalSyncAccountCalendarsWithInternalID(qint64 internalID,
                                                                    KMCalCalendarStore *store);
    // Non-internal calendars by group title (sync account, subscription, system source), each
    // group in title order.
    static QHash<QString, km::ostore::ObjectList>
    AllCalendarsGroupedBySyncAccountUsingStore(KMCalCalendarStore *store);
    static QHash<QString, km::ostore::ObjectList> AllCalendarsGroupedBySyncAccount();
    // Maps of "title", "objectID", and "selected"/"uid" when the account knows the calendar.
    static QVariantList eligibleCalendarsToSyncWithAccount(const km::ostore::ManagedObject *account,
                                                           KMCalCalendarStore *store);

    QString title() const { return value(u"title").toString(); }
    QString type() const { return value(u"type").toString(); }
    bool readOnly() const { return value(u"readOnly").toBool(); }
    std::optional<km::Color> color() const;
    void setColor(const km::Color &color) { setValue(u"color", QVariant::fromValue(color)); }
    km::TimeZone effectiveTimeZone() const;
    qint64 internalID() const { return value(u"internalID").toLongLong(); }
    virtual bool isTravelCalendar() const { return false; }
    virtual bool isBuiltInReminderCalendar() const { return false; }
    virtual bool isLocalTaskCalendar() const { return false; }
    bool isGoogleCalendar() const;
    // Nullopt when the calendar holds nothing.
    std::optional<km::ostore::ObjectList> calendarItems() const;
    // Busy, free, tentative and unavailable all allowed.
    qint64 supportedEventBusyStatuses() const { return 15; }

    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { setValue(u"uid", uid); }
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override
    {
        return toMany(u"syncAccounts");
    }
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    // The uid of a new calendar.
    void calendarStoreWillInsert(KMCalCalendarStore *store) override;

protected:
    void willSave() override;
    void prepareForDeletion() override;
};

class KMInternalCalendar : public KMCalCalendar
{
public:
    bool isTravelCalendar() const override { return internalID() == TravelCalendarID; }
    bool isBuiltInReminderCalendar() const override
    {
        return internalID() == TaskCalendarID && type() == CalCalendarTypeInternalForReminders;
    }
    bool isLocalTaskCalendar() const override
    {
        return internalID() == TaskCalendarID && type() == CalCalendarTypeInternal;
    }

protected:
    void awakeFromInsert() override;
};
