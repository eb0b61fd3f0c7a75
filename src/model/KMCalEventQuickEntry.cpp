// Members of KMCalEvent: events from a quick-entry sentence.
#include "model/KMCalEvent.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/INLParsers.h"
#include "model/KMCalCalendar.h"
#include "model/KMQuickEntryFields.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

using km::Date;
namespace qe = km::model::quickentry;

namespace {

// Default durations above this are not taken for a quick-entry event, which then lasts an hour.
constexpr qint64 kMaxDefaultDuration = 82800;
constexpr double kFallbackDuration = 3600;

QVariantMap parsedEventFields(const QString &text, Date referenceDate)
{
    km::model::INLParsers *parsers = km::model::INLParsers::registered();
    std::unique_ptr<km::model::NLParser> parser = parsers ? parsers->currentLanguageEventParser() : nullptr;
    // With no parser registered, or none for the language, the fields are empty: the caller then
    // still makes an event, from defaults and the text itself.
    if (!parser)
        return {};
    parser->setPreferredDate(referenceDate);
    return parser->parseText(text);
}

} // namespace

KMCalEvent *KMCalEvent::eventFromNLPString(const QString &text) { return eventFromNLPStringReferenceTime(text, 0); }

KMCalEvent *KMCalEvent::eventFromNLPStringReferenceTime(const QString &text, double referenceTime)
{
    // Zero and the distant future both mean that no usable reference was given, so the present
    // moment is used.
    if (referenceTime == 0 || referenceTime >= Date::kDistantFuture)
        referenceTime = Date::now().seconds();
    const Date referenceDate(referenceTime);
    const QVariantMap fields = parsedEventFields(text, referenceDate);
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();

    auto *named = dynamic_cast<KMCalCalendar *>(
        qe::firstWithTitle(store, QStringLiteral("KMCalCalendar"), fields.value(QStringLiteral("calendar")).toString()));
    KMCalEvent *event = eventWithDefaultsUsingCalendar(named, Date::now().seconds(), false, store);
    if (!event)
        return nullptr;
    event->setTitle(qe::titleFrom(fields, text));
    // Without this field the event keeps the all-day setting it got from its defaults.
    if (const QVariant hasTime = fields.value(QStringLiteral("startDateHasTime")); hasTime.isValid())
        event->setIsAllDay(!hasTime.toBool());

    const std::optional<int> meal = qe::mealHour(fields);
    // The start is the parsed date, else the reference date if a meal was mentioned, else the
    // default start time in the named calendar's zone or the user's.
    std::optional<Date> start = dateFrom(fields.value(QStringLiteral("startDate")));
    if (!start && meal)
        start = referenceDate;
    if (!start)
        start = Date(::defaultStartTimeForTime(named ? named->effectiveTimeZone() : cachedDefaultTimeZone(), referenceTime));
    // A meal sets the hour only while the event is all-day, so a time written in the sentence
    // wins. The all-day flag must therefore be settled before this point. With a meal hour of 12,
    // the start moves to 12 on its day and the event becomes a timed one.
    if (meal && event->isAllDay()) {
        start = qe::atHour(*start, *meal);
        event->setIsAllDay(false);
    }
    event->setStartDate(start);

    std::optional<Date> end = dateFrom(fields.value(QStringLiteral("endDate")));
    // The default length applies only without a parsed end: 1800 gives half an hour, while 90000
    // is above the limit and gives 3600.
    if (!end) {
        const qint64 duration = KMDefaultKeys::sharedGroupDefaults()->integerForKey(QStringLiteral("KMDefaultNewEventDuration"));
        end = Date(start->seconds() + (duration <= kMaxDefaultDuration ? double(duration) : kFallbackDuration));
    }
    event->setEndDate(end);

    event->applyTravelAssistUsingStore(store);
    // Any rule that came with the defaults goes first, so the event repeats only if the sentence
    // says so.
    qe::deleteDefaultRule(event, store);
    if (const auto rule = qe::repeatRule(fields, store))
        event->setRecurrenceRuleFixRule(rule.get(), true);
    qe::setLocation(event, fields, store);
    qe::setTags(event, fields, store);
    return event;
}
