// The event editor's templates: the menu of all event templates and a template's values merged
// into the editor (never into a stored event).
#include "editors/KMDEventEditorController.h"

#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalCalendar.h"
#include "model/KMTemplate.h"
#include "model/TemplateProperties.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/predicate/Predicate.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QAction>
#include <QCollator>
#include <QMenu>
#include <QTextDocumentFragment>

using km::ostore::ManagedObject;

namespace {

// Runs a predicate fetch for event templates, drops objects that are not really KMTemplate, and
// sorts the rest by displayed title. A null store gives an empty list.
QList<KMTemplate *> eventTemplates(KMCalCalendarStore *store)
{
    QList<KMTemplate *> out;
    if (!store)
        return out;
    km::ostore::FetchRequest request(QStringLiteral("KMTemplate"));
    request.predicate = km::pred::Predicate::parse(KMTemplate::kTypeFormat, KMTemplate::eventTypeArguments());
    for (const auto &object : store->objectsForFetchRequest(request))
        if (auto *t = dynamic_cast<KMTemplate *>(object.get()))
            out << t;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The collator orders titles by locale rules and ignores case, so "lunch" and "Lunch" compare
    // equal. The stable sort then leaves such equal titles in the order the fetch returned them.
    std::stable_sort(out.begin(), out.end(), [&](const KMTemplate *a, const KMTemplate *b) {
        return collator.compare(a->displayTitle(), b->displayTitle()) < 0;
    });
    return out;
}

} // namespace

void KMDEventEditorController::rebuildTemplatesMenu()
{
    fillTemplatesMenu(eventTemplates(KMCalCalendarStore::defaultCalendarStore()),
                      KMLocalizedString(QStringLiteral("No Templates")));
}

// Writes the template's values over the editor's current ones, keeping the day of the current
// start date. A null template, or one without trigger properties, skips the merge, but the refresh
// steps at the end still run.
void KMDEventEditorController::applyTemplate(KMTemplate *templ)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    const std::shared_ptr<TemplateProperties> p = templ ? templ->triggerProperties() : nullptr;
    if (p) {
        applyCommonTemplateProperties(templ, *p, TemplateTitle::Trimmed);
        const km::TimeZone zone = cachedDefaultTimeZone();
        // All-day wins over a start time if the template has both. The current start is moved back
        // to the beginning of its day in the default zone, and the end is calculated from there.
        if (p->allDayIsSet() && p->objcIsAllDay()) {
            setIsAllDay(true);
            const km::Date dayStart(beginningOfDayInTimeZone(zone, km::Date::fromQDateTime(startDate()).seconds()));
            setStartDate(dayStart.toQDateTime());
            setEndDate(p->calculatedEndTimeFor(dayStart).toQDateTime());
        } else if (p->startTime) {
            setIsAllDay(false);
            const double day = beginningOfDayInTimeZone(zone, km::Date::fromQDateTime(startDate()).seconds());
            // An unset hour becomes -1 and fails the range test below, so the dates stay as they
            // were, although all-day is already off. An unset minute counts as 0: hour 9 alone
            // means 09:00.
            const long hour = km::DateComponents::isSet(p->startTime->hour) ? p->startTime->hour : -1;
            const long minute = km::DateComponents::isSet(p->startTime->minute) ? p->startTime->minute : 0;
            if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60) {
                // The wall-clock time of that day, whatever the day's offset change.
                const QDateTime midnight = km::Date(day).toQDateTime().toTimeZone(zone.qTimeZone());
                // Built from date and clock reading, not by adding hours to midnight: on a day
                // whose clock skips an hour after midnight, midnight plus 9 hours would read
                // 10:00.
                const QDateTime wall(midnight.date(), QTime(int(hour), int(minute), 0), zone.qTimeZone());
                const km::Date start = km::Date::fromQDateTime(wall);
                setStartDate(start.toQDateTime());
                setEndDate(p->calculatedEndTimeFor(start).toQDateTime());
            }
        }
        if (p->hasBusyStatus())
            setBusyStatus(int(p->objcBusyStatus()));
        addTemplateTags(*p, store);
        if (!p->calendar.isNull() && store) {
            // An identifier that finds nothing, or an object that is not a calendar, yields null
            // here and the editor keeps its current calendar.
            auto *calendar = dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, p->calendar));
            if (calendar) {
                // As a pick in the pop-up: availability, zones and options follow (and a series asks).
                calendarSelectorDidSelectCalendarWithID(m_calendarSelector.get(), AlmanderID::AlmanderIDFromObject(calendar));
                _updateCalendarList();
            }
        }
    }
    // Reads the selector, so it has to follow the calendar pick above. Without a selector the type
    // is 0.
    setEventAccountType(m_calendarSelector && m_calendarSelector->isSelectedCalendarAnEKCalendar() ? 1 : 0);
    _addSectionsRequiredForCurrentInfo();
    refreshOptions();
    if (hasRecurrence() && !m_isException)
        startKVOMonitoring();
}
