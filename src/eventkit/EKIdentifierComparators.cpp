#include "eventkit/EKIdentifierComparators.h"

#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKReminderSafeEventKitIdentifier.h"

namespace km::eventkit {
namespace {

ComparisonResult compareKeys(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseSensitive);
    return c < 0 ? OrderedAscending : (c > 0 ? OrderedDescending : OrderedSame);
}

QString externalIdentifierOf(const km::ostore::ManagedObject *row)
{
    return row && row->entity()->attribute(u"externalIdentifier") ? row->value(u"externalIdentifier").toString()
                                                                   : QString();
}

QString keyOf(const IdentifierOperand &operand, const char *rowEntity)
{
    struct Key {
        const char *rowEntity;
        QString operator()(const QString &s) const { return s; }
        QString operator()(const km::ostore::ManagedObject *row) const
        {
            return row && row->isKindOfEntity(QString::fromLatin1(rowEntity)) ? externalIdentifierOf(row) : QString();
        }
        QString operator()(const km::syscal::EKReminderPtr &r) const { return r ? safeExternalCalendarIdentifier(*r) : QString(); }
        QString operator()(const km::syscal::EKEventPtr &e) const { return e ? safeExternalCalendarIdentifier(*e) : QString(); }
    };
    return std::visit(Key{rowEntity}, operand);
}

template<class Item>
ComparisonResult compareWithCalendar(const Item &a, const Item &b)
{
    const ComparisonResult first = compareKeys(safeExternalCalendarIdentifier(a), safeExternalCalendarIdentifier(b));
    if (first != OrderedSame)
        return first;
    const auto calendarID = [](const Item &item) {
        return item.calendar() ? item.calendar()->calendarIdentifier() : QString();
    };
    return compareKeys(calendarID(a), calendarID(b));
}

} // namespace

ComparisonResult compareItemKeyForTasks(const IdentifierOperand &a, const IdentifierOperand &b)
{
    return compareKeys(keyOf(a, "KMCalTask"), keyOf(b, "KMCalTask"));
}

ComparisonResult compareItemKeyForEvents(const IdentifierOperand &a, const IdentifierOperand &b)
{
    return compareKeys(keyOf(a, "KMCalEventEK"), keyOf(b, "KMCalEventEK"));
}

ComparisonResult compareSafeIdentifier(const km::syscal::EKReminder &a, const km::syscal::EKReminder &b)
{
    return compareKeys(safeExternalCalendarIdentifier(a), safeExternalCalendarIdentifier(b));
}

ComparisonResult compareExternalIdentifier(const km::ostore::ManagedObject *a, const km::ostore::ManagedObject *b)
{
    const ComparisonResult first = compareKeys(externalIdentifierOf(a), externalIdentifierOf(b));
    const auto isEventMirror = [](const km::ostore::ManagedObject *o) {
        return o && o->entity()->name() == QLatin1String("KMCalEventEK");
    };
    if (first != OrderedSame || !isEventMirror(a) || !isEventMirror(b))
        return first;
    return compareKeys(externalIdentifierOf(a->toOne(u"calendar")), externalIdentifierOf(b->toOne(u"calendar")));
}

ComparisonResult compareSafeIdentifierAndCalendar(const km::syscal::EKReminder &a, const km::syscal::EKReminder &b)
{
    return compareWithCalendar(a, b);
}

ComparisonResult compareSafeIdentifierAndCalendar(const km::syscal::EKEvent &a, const km::syscal::EKEvent &b)
{
    return compareWithCalendar(a, b);
}

} // namespace km::eventkit
