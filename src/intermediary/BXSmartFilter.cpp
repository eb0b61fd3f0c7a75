/*
 * Keeps a smart filter's title, icon, entity name and fetching predicate, and copies the first
 * three to and from the store and the archive. The predicate comes from the registered
 * ISmartGroupPredicates and is held with the time of its last renewal, both under one mutex. A
 * read compares that time with today and renews the predicate first when the day differs.
 */
#include "intermediary/BXSmartFilter.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXTag.h"
#include "intermediary/ISmartGroupPredicates.h"

namespace {

// Gives no predicate while no implementation is registered.
std::optional<km::pred::Predicate> storedPredicate(km::ostore::ManagedObject *group)
{
    ISmartGroupPredicates *predicates = ISmartGroupPredicates::registered();
    return predicates ? predicates->predicateForFetching(group) : std::nullopt;
}

} // namespace

QString BXSmartFilter::titleWithIcon() const { return BXTag::titleWithIcon(m_title, m_icon); }

std::optional<km::pred::Predicate> BXSmartFilter::predicateForFetching()
{
    double last;
    {
        // The lock covers just this read. The mutex is not recursive and
        // updatePredicateForFetching takes it again, so holding it across that call would
        // deadlock.
        std::lock_guard lock(m_predicateMutex);
        last = m_timeFetchingPredicateWasLastUpdated;
    }
    if (!isSameDay(km::Date::now().seconds(), last))
        updatePredicateForFetching();
    std::lock_guard lock(m_predicateMutex);
    return m_predicateForFetching;
}

void BXSmartFilter::setPredicateForFetching(const std::optional<km::pred::Predicate> &p)
{
    std::lock_guard lock(m_predicateMutex);
    m_predicateForFetching = p;
}

void BXSmartFilter::updatePredicateForFetching()
{
    performSynchronousBlockWithRepresentedManagedObject([this](ManagedObject *group, KMCalCalendarStore *) {
        // A missing group keeps the previous predicate. A group that yields none clears it.
        if (group)
            setPredicateForFetching(storedPredicate(group));
    });
    std::lock_guard lock(m_predicateMutex);
    m_timeFetchingPredicateWasLastUpdated = km::Date::now().seconds();
}

void BXSmartFilter::_initializeWithPropertiesFromManagedObject(ManagedObject *object)
{
    m_title = object->value(u"title").toString();
    m_icon = object->value(u"icon").toString();
    if (m_icon.isEmpty())
        m_icon = kDefaultIcon;
    m_groupEntityName = object->value(u"groupEntityName").toString();
    // Called before the lock below is taken, because the setter locks the same mutex.
    setPredicateForFetching(storedPredicate(object));
    std::lock_guard lock(m_predicateMutex);
    m_timeFetchingPredicateWasLastUpdated = km::Date::now().seconds();
}

void BXSmartFilter::_applyValuesToManagedObject(ManagedObject *object, bool, KMCalCalendarStore *)
{
    object->setValue(u"title", m_title);
    object->setValue(u"icon", m_icon);
    object->setValue(u"groupEntityName", m_groupEntityName);
}

void BXSmartFilter::encodeWithCoder(km::KeyedArchiver &coder) const
{
    // Neither the predicate nor its time is archived. A decoded filter starts with time 0, so its
    // first read fetches the predicate from the store.
    BXIntermediaryObject::encodeWithCoder(coder);
    coder.encodeString(m_title, QStringLiteral("title"));
    coder.encodeString(m_icon, QStringLiteral("icon"));
    coder.encodeString(m_groupEntityName, QStringLiteral("groupEntityName"));
}

bool BXSmartFilter::initWithCoder(km::KeyedUnarchiver &coder)
{
    if (!BXIntermediaryObject::initWithCoder(coder))
        return false;
    m_title = coder.decodeString(QStringLiteral("title"));
    m_icon = coder.decodeString(QStringLiteral("icon"));
    m_groupEntityName = coder.decodeString(QStringLiteral("groupEntityName"));
    return true;
}
