// A subscribed calendar's downloaded feed as the refresh reads it: the first byte picks the
// Content-Type header sent with it, the rest is the body. The body is decoded, parsed, and its
// events imported into a subscription calendar (series before their exceptions, dropped series
// handled as the refresh does). Store changes are rolled back after each input.
#include "CalendarStoreFuzzSupport.h"
#include "icalendar/ICCalendar.h"
#include "model/ICSDroppedSeries.h"
#include "model/ICSImportError.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "store/KMCalCalendarStore.h"
#include "sync/ICSFeedText.h"

#include <cstddef>
#include <cstdint>

namespace {

const char *const kContentTypes[] = {"", "text/calendar", "text/calendar; charset=utf-8", "text/calendar; charset=ISO-8859-1",
                                     "text/calendar;charset=\"windows-1252\"", "text/plain; charset=utf-16",
                                     "text/calendar; charset=shift_jis", "text/calendar; charset=unknown-x"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_subscribed_feed_text");
    if (!store || size < 1 || size > 256 * 1024)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString text = km::sync::decodeFeedText(body, QByteArray(kContentTypes[data[0] % std::size(kContentTypes)]));
    if (text.isEmpty())
        return 0;
    const std::shared_ptr<ICCalendar> parsed = ICCalendar::calendarWithString(text);
    if (!parsed)
        return 0;
    km::ostore::Context *ctx = store->managedObjectContext();
    km::ostore::ManagedObject *calendar = ctx->insert(QStringLiteral("KMCalCalendar")).get();
    calendar->setValue(u"title", parsed->name ? parsed->name->value() : QString());
    calendar->setValue(u"color", QVariant::fromValue(km::Color::blackColor()));
    calendar->setValue(u"type", CalCalendarTypeSubscription);
    calendar->setValue(u"notes", QStringLiteral("https://example.org/feed.ics"));
    calendar->setValue(u"readOnly", true);
    QList<ICEventPtr> ordered;
    QList<ICEventPtr> exceptions;
    for (const ICEventPtr &e : parsed->events)
        (e->recurrenceID ? exceptions : ordered).append(e);
    ordered.append(exceptions);
    ICSDroppedSeries dropped;
    for (const ICEventPtr &e : ordered) {
        const km::ostore::ObjectRef<KMCalEvent> first = dropped.firstOccurrence(*e, ctx);
        if (dropped.overrides(*e) && !first)
            continue;
        km::Error error;
        KMCalEvent *event = KMCalEvent::eventFromICEvent(
            e, parsed.get(),
            first ? KMCalEvent::LocalEvent::Given : e->recurrenceID ? KMCalEvent::LocalEvent::LookUp : KMCalEvent::LocalEvent::MakeNew,
            first.get(), calendar, store, &error);
        if (error.is(ICSImportError::kDomain, ICSImportError::RuleDropped))
            dropped.add(*e, event);
    }
    ctx->rollback();
    return 0;
}
