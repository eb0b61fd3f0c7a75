// A snapshot's series (rule fields, start, duration and window from the input, as for
// fuzz_recurrence_expansion) through the series expander. Every expansion ends and answers
// strictly ascending times after the series' start, without the start itself. With bit 6 of the
// flags the same series is also a store event, expanded into occurrence rows over at most two
// years (rolled back after each input).
#include "foundation/dates/DateTimeFunctions.h"
#include "foundation/dates/TimeZone.h"
#include "recurrence/ExpandableEventProtocol.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "series/KMSeriesExpander.h"
#include "CalendarStoreFuzzSupport.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QVariant>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    template <class T> T take()
    {
        T v{};
        const size_t n = std::min(sizeof(T), m_size - m_pos);
        std::memcpy(&v, m_data + m_pos, n);
        m_pos += n;
        return v;
    }
    // A list's head byte: bit 7 none, bit 6 raw values, else values 1..bound; its count in the low bits.
    KMCalNumberList list(int bound)
    {
        const uint8_t head = take<uint8_t>();
        if (head & 0x80)
            return std::nullopt;
        QList<int> l;
        for (int n = head % 9; n > 0; --n)
            l.append(head & 0x40 ? int(take<int8_t>()) : 1 + take<uint8_t>() % bound);
        return l;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

const char *const kZones[] = {"Europe/Paris", "Pacific/Apia", "Australia/Lord_Howe", "America/New_York", "UTC"};

class Snapshot : public ExpandableEventProtocol {
public:
    const KMCalInMemoryRecurrenceRule *rule = nullptr;
    double start = 0, end = 0;
    bool allDay = false;
    const RecurrenceRuleReadOnlyPropertiesProcotol *expansionRecurrenceRule() const override { return rule; }
    double expansionStartTime() const override { return start; }
    double expansionEndTime() const override { return end; }
    bool expansionIsAllDay() const override { return allDay; }
};

// The series as a store event with a store rule of the same fields, expanded into occurrence rows.
void storeSeries(const KMCalInMemoryRecurrenceRule &source, double start, double end, bool allDay, double from, double to)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_series_expander");
    if (!store || !(std::fabs(start) < 1e11) || !(std::fabs(end) < 1e11))
        return;
    auto *event = dynamic_cast<KMCalEvent *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalEvent")));
    auto *rule = dynamic_cast<KMCalRecurrenceRule *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store, QStringLiteral("KMCalRecurrenceRule")));
    if (event && rule) {
        rule->setRecurrenceType(source.recurrenceType());
        rule->setInterval(source.interval());
        rule->setDaysOfTheWeek(source.daysOfTheWeek());
        rule->setDaysOfTheMonth(source.daysOfTheMonth());
        rule->setMonthsOfTheYear(source.monthsOfTheYear());
        KMCalNthWeekDaySet nth;
        for (const KMCalNthWeekDayRef &n : source.nthWeekDaysOfTheMonth())
            if (n)
                nth.append(rule->generateNthWeekDayWithDayOfWeek(n->dow(), n->weekNum()));
        rule->setNthWeekDaysOfTheMonth(nth);
        rule->setRecurrenceEnd(source.recurrenceEnd());
        rule->setCreationTimeZone(source.creationTimeZone());
        event->setIsAllDay(allDay);
        event->setStartDate(km::Date(start));
        event->setEndDate(km::Date(std::max(start, end)));
        event->setRecurrenceRuleFixRule(rule, true);
        (void)KMSeriesExpander::OccurrencesForEvent(event, from, to, {});
    }
    store->managedObjectContext()->rollback();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The default zone comes from here, never from the user's settings.
    km::datetime::setSettingReader([](const QString &key) {
        return key == QLatin1String("KMTimeZoneSupport") ? QVariant(QStringLiteral("Europe/Paris")) : QVariant();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const uint8_t flags = in.take<uint8_t>();
    const km::TimeZone zone =
        km::TimeZone::named(QString::fromLatin1(kZones[(flags & 0x7) % 5])).value_or(km::TimeZone::utc());
    KMCalInMemoryRecurrenceRule rule;
    rule.setCreationTimeZone(zone);
    // Mostly rules of the four types with small intervals and values in range, so that the
    // expansion's own steps are reached; bit 5 of the flags gives raw values instead.
    const bool raw = flags & 0x20;
    const uint8_t type = in.take<uint8_t>();
    rule.setRecurrenceType(raw ? int8_t(type) : type % 4);
    rule.setInterval(flags & 0x8 ? in.take<int64_t>() : raw ? in.take<int8_t>() : 1 + in.take<uint8_t>() % 12);
    rule.setDaysOfTheWeek(in.list(7));
    rule.setDaysOfTheMonth(in.list(31));
    rule.setMonthsOfTheYear(in.list(12));
    KMCalNthWeekDaySet nth;
    const int8_t weekByte = in.take<int8_t>();
    const int week = raw ? weekByte : (weekByte & 0x7) == 6 ? -1 : (weekByte & 0x7) % 6;
    for (int n = in.take<uint8_t>() % 5; n > 0; --n)
        nth.append(rule.generateNthWeekDayWithDayOfWeek(raw ? in.take<int8_t>() : 1 + in.take<uint8_t>() % 7, week));
    rule.setNthWeekDaysOfTheMonth(nth);

    // Times in minutes from 2001, about 4000 years either way.
    const double start = double(in.take<int32_t>()) * 60.0;
    switch (in.take<uint8_t>() % 4) {
    case 1:
        rule.setRecurrenceEnd(KMCalRecurrenceEnd::initWithOccurrenceCount(in.take<int16_t>()));
        break;
    case 2:
        rule.setRecurrenceEnd(KMCalRecurrenceEnd::initWithEndTime(start + double(in.take<int32_t>()) * 60.0));
        break;
    case 3: {
        const qint64 count = in.take<int16_t>();
        rule.setRecurrenceEnd(
            KMCalRecurrenceEnd::initWithOccurrenceCountCachedEndTime(count, start + double(in.take<int32_t>()) * 60.0));
        break;
    }
    default:
        break;
    }
    const bool allDay = flags & 0x10;
    const double duration = allDay ? double(in.take<int8_t>()) : double(in.take<int32_t>());
    const double from = start + (raw ? double(in.take<int32_t>()) * 60.0 : double(in.take<int16_t>()) * 3600.0);
    // The expander has no stop count: a window of at most about 60 years, so that one input stays quick.
    const double to = from + std::min(double(in.take<uint16_t>()) * 30000.0, 60 * 366 * 86400.0);

    Snapshot event;
    event.rule = &rule;
    event.start = start;
    event.end = start + (allDay ? duration * 86400.0 : duration);
    event.allDay = allDay;
    const QList<km::Date> got = KMSeriesExpander::OccurrencesForBXEvent(event, from, to);
    for (qsizetype i = 0; i < got.size(); ++i) {
        const double t = got[i].seconds();
        if (!(t > start))
            abort();
        if (i > 0 && !(got[i - 1].seconds() < t))
            abort();
    }
    if (flags & 0x40)
        storeSeries(rule, start, event.end, allDay, from, std::min(to, from + 2 * 366 * 86400.0));
    return 0;
}
