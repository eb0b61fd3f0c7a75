// Fixture of the item tests on a temporary store: a fixed clock, calendars, events, tasks, notes
// and sync accounts made in the default store's context, and saving that fails the test on error.
#pragma once

#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/base/Date.h"
#include "platform/objectstore/Context.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

namespace km::model::test {

using km::ostore::ManagedObject;
using km::ostore::ObjectList;
using km::ostore::ObjectRef;

class ItemStoreTest : public km::test::StoreTest {
public:
    static constexpr double kNow = 800000000; // 2026-05-09 06:13:20 UTC

    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    void save()
    {
        const km::Error error = store()->saveChanges();
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    }
    ObjectRef<> calendar(bool generateAlarms = true)
    {
        ObjectRef<> c = ctx()->insert(QStringLiteral("KMCalCalendar"));
        c->setValue(u"title", QStringLiteral("Home"));
        c->setValue(u"generateAlarmsForThisDevice", generateAlarms);
        return c;
    }
    // An event that is its own series root, starting at the time.
    ObjectRef<KMCalEvent> event(double start, ManagedObject *cal = nullptr)
    {
        ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(QStringLiteral("Meeting"));
        e->setToOne(u"calendar", cal ? cal : calendar().get());
        e->setStartTime(start);
        e->setEndTime(start + 3600);
        e->setToOne(u"rootItem", e.get());
        return e;
    }
    ObjectRef<KMCalTask> task(double due)
    {
        ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(QStringLiteral("Report"));
        t->setToOne(u"calendar", calendar().get());
        t->setDueDateIncludesTime(true);
        t->setEndTime(due);
        return t;
    }
    ObjectRef<> note()
    {
        ObjectRef<> n = ctx()->insert(QStringLiteral("KMCalNote"));
        n->setValue(u"title", QStringLiteral("Memo"));
        return n;
    }
    ObjectRef<> account(const QString &storageUID = QStringLiteral("storage-1"));
    // A sync-info record of the object's entity for the account.
    ObjectRef<> syncRecord(ManagedObject *object, ManagedObject *account, const QString &uid);
    // The deleted-item records in the store, as "objectType uid storageUID".
    QStringList deletedItems();

    km::test::TestClock clock{kNow};
};

} // namespace km::model::test
