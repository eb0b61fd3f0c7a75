// Fixture of the fetch tests: the data model's store, objects inserted with a label each, and dates
// made in the pinned default zone (timed items) or as the wall clock taken as GMT (all-day items).
#pragma once

#include "platform/objectstore/ManagedObject.h"
#include "store/KMFetchRequest.h"
#include "support/QtPrinters.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "support/TimeZonePin.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <QTime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace fetch
{

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;

class FetchStoreTest : public km::test::StoreTest
{
protected:
    void TearDown() override;

    km::ostore::Context *context() { return store()->managedObjectContext(); }
    // Inserts an object; values that hold a ManagedObject* set a to-one, an ObjectList a to-many.
    ManagedObject *make(const QString &entity, const QString &label, const QVariantMap &values = {});
    // Saves, and keys the labels by the objects' permanent IDs.
    void saveFixture();
    void relate(ManagedObject *object, const QString &key, ManagedObject *target);
    // A wall-clock time in the default zone.
    Date local(int y, int m, int d, int h = 0, int min = 0, int s = 0) const;
    // The same wall-clock time taken as GMT (the stored form of all-day items).
    static Date wallAsGMT(int y, int m, int d, int h = 0, int min = 0, int s = 0);
    void pinZone(const QString &zone);
    void pinNow(Date now);

    // Runs main-queue work until pred holds (false after the limit).
    static bool runMainQueueUntil(const std::function<bool()> &pred, double seconds = 60);

    QString label(const ManagedObject *object) const;
    // Labels of the objects, sorted.
    QStringList labels(const ObjectList &objects) const;
    // The request through SQL.
    QStringList fetched(const km::ostore::FetchRequest &request);
    // The request's predicate evaluated in memory over every object of the entity.
    QStringList evaluated(const km::ostore::FetchRequest &request);

    static QVariant ref(ManagedObject *object)
    {
        return QVariant::fromValue(km::ostore::ObjectRef<>(object));
    }

    QHash<km::ostore::ObjectID, QString> m_labels;
    QList<ManagedObject *> m_objects;
    QString m_zoneName;
    std::unique_ptr<km::test::TimeZonePin> m_zone;
    std::unique_ptr<km::test::TestClock> m_clock;
};

} // namespace fetch
