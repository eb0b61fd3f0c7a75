/*
 * Reads, writes, compares and copies the two numbers of a weekday entry, and turns stored entries
 * into shared handles and back. Reading the week number goes through a range check, while
 * comparing and copying use the raw stored values. An empty reference gives a null handle, and a
 * null handle gives no entry.
 */
#include "model/KMCalNthWeekDay.h"

#include "recurrence/KMCalInMemoryNthWeekDay.h"
#include "platform/objectstore/Context.h"

using km::ostore::ObjectRef;

int KMCalNthWeekDay::weekNumber() const
{
    return KMCalInMemoryNthWeekDay::checkedWeekNumber(value(u"weekNumber").toInt());
}

int KMCalNthWeekDay::dow() const
{
    return value(u"dayOfTheWeek").toInt();
}

void KMCalNthWeekDay::setDow(int dow)
{
    setValue(u"dayOfTheWeek", qlonglong(dow));
}

void KMCalNthWeekDay::setWeekNum(int weekNum)
{
    setValue(u"weekNumber", qlonglong(weekNum));
}

bool KMCalNthWeekDay::isEqualToKMCalNthWeekDay(const KMCalNthWeekDay *other) const
{
    if (!other)
        return false;
    // A stored week number of 9, which weekNumber() reads as -1, still differs here from a stored
    // -1. A number missing in both entries also makes them unequal.
    for (const char16_t *key : {u"dayOfTheWeek", u"weekNumber"}) {
        const QVariant a = value(key), b = other->value(key);
        if (!a.isValid() || a.isNull() || !b.isValid() || b.isNull() || a.toLongLong() != b.toLongLong())
            return false;
    }
    return true;
}

ObjectRef<KMCalNthWeekDay> KMCalNthWeekDay::copy() const
{
    auto entry = context()->insertAs<KMCalNthWeekDay>(entity()->name());
    if (entry) {
        entry->setValue(u"dayOfTheWeek", value(u"dayOfTheWeek"));
        entry->setValue(u"weekNumber", value(u"weekNumber"));
    }
    return entry;
}

KMCalNthWeekDayRef KMCalNthWeekDay::ref(const ObjectRef<KMCalNthWeekDay> &entry)
{
    if (!entry)
        return nullptr;
    // The handle's control block keeps the object reference; the pointer is the object itself.
    auto holder = std::make_shared<ObjectRef<KMCalNthWeekDay>>(entry);
    return KMCalNthWeekDayRef(holder, static_cast<nthWeekDayProtocol *>(entry.get()));
}

KMCalNthWeekDay *KMCalNthWeekDay::fromRef(const KMCalNthWeekDayRef &ref)
{
    return dynamic_cast<KMCalNthWeekDay *>(ref.get());
}
