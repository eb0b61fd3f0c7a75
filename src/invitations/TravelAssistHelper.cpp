/*
 * Looks for a time zone in the built-in travel calendar and reports it through a callback before
 * returning. An event covering the new event's start wins over one that merely covers the present,
 * and each way out goes through one helper that tolerates an empty callback.
 */
#include "invitations/TravelAssistHelper.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/base/Date.h"

namespace {

std::optional<km::TimeZone> zoneOf(const QVariant &value)
{
    // The exact type is tested because value() would turn a mismatch into a default-constructed
    // zone instead of an absent one.
    if (value.metaType() == QMetaType::fromType<km::TimeZone>())
        return value.value<km::TimeZone>();
    return std::nullopt;
}

} // namespace

void TravelAssistHelper::applyTravelAssistWithCalendarTimeZone(const std::optional<km::TimeZone> &calendarZone,
                                                               double startTime, double /*endTime*/,
                                                               KMCalCalendarStore *store,
                                                               const CompletionBlock &completionBlock)
{
    const auto finish = [&](bool found, const std::optional<km::TimeZone> &a, const std::optional<km::TimeZone> &b) {
        if (completionBlock)
            completionBlock(found, a, b);
    };
    if (calendarZone) {
        finish(false, std::nullopt, std::nullopt);
        return;
    }
    KMCalCalendar *travel = store ? KMCalCalendar::KMBuiltInTravelCalendarUsingStore(store) : nullptr;
    if (!travel) {
        finish(false, std::nullopt, std::nullopt);
        return;
    }
    const double now = km::Date::now().seconds();
    bool coversNow = false;
    for (const auto &ref : travel->toMany(u"events")) {
        const auto *event = dynamic_cast<const KMCalEvent *>(ref.get());
        if (!event)
            continue;
        const double start = event->startTime(), end = event->endTime();
        // Both ends count: a trip from 100 to 200 covers a start of 200. The first match ends the
        // search.
        if (start <= startTime && end >= startTime) {
            const std::optional<km::TimeZone> zone = zoneOf(event->value(u"endDateTimeZone"));
            finish(true, zone, zone);
            return;
        }
        // Only noted, since a later event may still cover the start.
        if (start <= now && end >= now)
            coversNow = true;
    }
    if (coversNow) {
        const std::optional<km::TimeZone> zone = zoneOf(travel->value(u"timeZone"));
        finish(true, zone, zone);
        return;
    }
    finish(false, std::nullopt, std::nullopt);
}
