// A context grouping tasks, synced with the accounts chosen for it. Its locations carry the
// context's location alarm: a positive notification radius is on, a negative one off.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "model/KMUIDProtocol.h"
#include "platform/objectstore/ManagedObject.h"

#include <QVariantList>

class KMContext : public km::ostore::ManagedObject,
                  public KMCalCalendarStoreObject,
                  public virtual KMUIDProtocol
{
public:
    static constexpr double kAlarmOnRadius = 1600.0;
    static constexpr double kAlarmOffRadius = -1.0;

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }
    static QString userTitleForClassType();
    // Exact title match; inserts (unsaved) a new context when asked and none matches.
    static KMContext *contextWithTitle(const QString &title, bool createIfNotFound,
                                       KMCalCalendarStore *store);
    static KMContext *contextWithTitle(const QString &title, KMCalCalendarStore *store)
    {
        return contextWithTitle(title, false, store);
    }
    // Every context with "title", "objectID", and "selected"/"uid" for those the account knows.
    static QVariantList eligibleContextsToSyncWithAccount(const km::ostore::ManagedObject *account,
                                                          KMCalCalendarStore *store);

    // Whether monitoring is on for any one of the context's locations.
    bool locationAlarmIsActive() const;
    // On gives every location the on radius, but only when the alarm is off now; off always sets the
    // off radius.
    void setLocationAlarmIsActive(bool active);
    // Asks each location to schedule its alarm notification anew.
    void _flagLocationForAlarmUpdate();

    QString uid() const override { return value(u"uid").toString(); }
    void setUid(const QString &uid) override { ManagedObject::setValue(u"uid", uid); }
    km::ostore::ObjectList syncInfo() const override { return toMany(u"syncInfo"); }
    void setSyncInfo(const km::ostore::ObjectList &records) override { setToMany(u"syncInfo", records); }
    km::ostore::ObjectList syncAccountsToCreateRecordsForOnInsert() const override
    {
        return toMany(u"syncAccounts");
    }
    bool shouldUpdateSyncInfoRecordsOnSave() const override;
    void calendarStoreWillSave(KMCalCalendarStore *store) override;
    void calendarStoreWillInsert(KMCalCalendarStore *store) override;

protected:
    void awakeFromInsert() override;
    void prepareForDeletion() override;
};
