/*
 * Turns stored objects into short labels, so that a test can compare fetch results as lists of
 * strings. make inserts an object and files its label under its ID, saveFixture saves and refiles
 * the labels under the IDs the save leaves, and label translates back, giving "?" for an object
 * that did not come through make. fetched runs a request through the context while evaluated
 * applies its predicate in memory, and both return sorted labels, so the two paths can be
 * compared.
 */
#include "FetchStoreTest.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <thread>

namespace fetch
{

void FetchStoreTest::TearDown()
{
    // The raw pointers go before the base class tears the store down, so none is left dangling;
    // the clock and zone pins are still in force while it does so.
    m_objects.clear();
    StoreTest::TearDown();
    m_clock.reset();
    m_zone.reset();
}

ManagedObject *FetchStoreTest::make(const QString &entity, const QString &label, const QVariantMap &values)
{
    auto object = context()->insert(entity);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().metaType() == QMetaType::fromType<ManagedObject *>())
            relate(object.get(), it.key(), it.value().value<ManagedObject *>());
        else
            object->setValue(it.key(), it.value());
    }
    m_labels.insert(object->objectID(), label);
    m_objects << object.get();
    return object.get();
}

void FetchStoreTest::saveFixture()
{
    // The labels are gathered by pointer before the save, because the save changes the IDs that
    // key m_labels and a lookup by the new ID would find nothing.
    QHash<ManagedObject *, QString> byObject;
    for (ManagedObject *o : m_objects)
        byObject.insert(o, m_labels.value(o->objectID()));
    const km::Error error = store()->saveChanges();
    ASSERT_FALSE(error) << error.toString().toStdString();
    m_labels.clear();
    for (auto it = byObject.begin(); it != byObject.end(); ++it)
        m_labels.insert(it.key()->objectID(), it.value());
}

void FetchStoreTest::relate(ManagedObject *object, const QString &key, ManagedObject *target)
{
    if (object->entity()->relationship(key)->toMany)
        object->addToMany(key, target);
    else
        object->setToOne(key, target);
}

Date FetchStoreTest::local(int y, int m, int d, int h, int min, int s) const
{
    const QTimeZone tz = m_zoneName.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(m_zoneName.toUtf8());
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s), tz));
}

Date FetchStoreTest::wallAsGMT(int y, int m, int d, int h, int min, int s)
{
    return Date::fromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc()));
}

void FetchStoreTest::pinZone(const QString &zone)
{
    m_zoneName = zone;
    // An existing pin is moved, since assigning a fresh one would construct the second before
    // destroying the first.
    if (!m_zone)
        m_zone = std::make_unique<km::test::TimeZonePin>(zone);
    else
        m_zone->setZone(zone);
}

void FetchStoreTest::pinNow(Date now)
{
    if (!m_clock)
        m_clock = std::make_unique<km::test::TestClock>(now.seconds());
    else
        m_clock->set(now.seconds());
}

bool FetchStoreTest::runMainQueueUntil(const std::function<bool()> &pred, double seconds)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(qint64(seconds * 1000));
    // The condition is tested before the deadline, so one that already holds returns true even
    // with a limit of 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        drainMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

QString FetchStoreTest::label(const ManagedObject *object) const
{
    return object ? m_labels.value(object->objectID(), QStringLiteral("?")) : QStringLiteral("(null)");
}

QStringList FetchStoreTest::labels(const ObjectList &objects) const
{
    QStringList result;
    for (const auto &o : objects)
        result << label(o.get());
    std::sort(result.begin(), result.end());
    return result;
}

QStringList FetchStoreTest::fetched(const km::ostore::FetchRequest &request)
{
    km::Error error;
    const ObjectList found = context()->fetch(request, &error);
    EXPECT_FALSE(error) << error.toString().toStdString();
    return labels(found);
}

QStringList FetchStoreTest::evaluated(const km::ostore::FetchRequest &request)
{
    km::ostore::FetchRequest all(request.entityName);
    all.includesSubentities = request.includesSubentities;
    ObjectList matching;
    for (const auto &o : context()->fetch(all))
        if (request.predicate.isNull() || request.predicate.evaluate(ref(o.get())))
            matching << o;
    // The limit cuts the list after sorting by label: C, A, B with a limit of 2 gives A, B,
    // whatever sort order the request carries.
    QStringList result = labels(matching);
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit)
        result = result.mid(0, request.fetchLimit);
    return result;
}

} // namespace fetch
