/*
 * Parses the typed sentence into a temporary event in the store, adapts it to the view, copies it
 * into a snapshot and deletes the event again. takeTextFromEntryField runs all of this when Return
 * is pressed, using the suggested date and calendarFilter that the owner has set beforehand. The
 * owner receives the snapshot through completion, or null when the text gave no event or there is
 * no store.
 */
#include "quickentry/KMDQuickEventViewController.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "platform/base/KMLocalizedString.h"
#include "quickentry/NLParserAttributedStringGenerator.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalCalendarStoreSpanEdits.h"

#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

using km::Date;
using km::ostore::ManagedObject;
using km::ostore::ObjectList;

namespace km::quickentry {

namespace {
constexpr int kWholeEventSpan = 2;
}

KMDQuickEventViewController::KMDQuickEventViewController(QWidget *parent)
    : QWidget(parent), m_generator(std::make_unique<NLParserAttributedStringGenerator>())
{
    m_entryField = new QLineEdit(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_entryField);
    connect(m_entryField, &QLineEdit::returnPressed, this, &KMDQuickEventViewController::takeTextFromEntryField);
}

// Defined here because the header only forward-declares the generator, and unique_ptr needs the
// complete type to delete it.
KMDQuickEventViewController::~KMDQuickEventViewController() = default;

void KMDQuickEventViewController::setSuggestedDate(Date date)
{
    m_suggestedDate = date;
    m_entryField->setPlaceholderText(KMLocalizedString(QStringLiteral("Movie at %@")).replace(QStringLiteral("%@"), displayStringForDate(date)));
}

QString KMDQuickEventViewController::displayStringForDate(std::optional<Date> date)
{
    if (!date)
        return QStringLiteral("7pm on Friday");
    const QDateTime local = date->toQDateTime().toTimeZone(cachedDefaultTimeZone().qTimeZone());
    const QLocale locale;
    // Spaces are removed from the time part only. In an English locale, 19:00 on a Friday gives
    // "7:00PM on Friday".
    return locale.toString(local, QStringLiteral("h:mmAP")).remove(QLatin1Char(' ')) + QStringLiteral(" on ") +
           locale.toString(local.date(), QStringLiteral("dddd"));
}

void KMDQuickEventViewController::takeTextFromEntryField()
{
    const QString text = m_entryField->text();
    // An empty field leaves completion in place, so a later Return can still deliver a result.
    if (text.isEmpty())
        return;
    const Date suggested = m_suggestedDate.value_or(Date::now());
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    std::shared_ptr<BXCalendarItem> snapshot;
    if (KMCalEvent *event = KMCalEvent::eventFromNLPStringReferenceTime(text, suggested.seconds()); event && store) {
        // The event is given a time of day below, so it can't stay an all-day event.
        event->setIsAllDay(false);
        if (!calendarFilter.isEmpty()) {
            const AlmanderID calendarID = AlmanderID::AlmanderIDFromObject(event->calendar());
            ObjectList tags = event->tags();
            bool calendarShown = false, alreadyTagged = false;
            ManagedObject *fallback = nullptr;
            // Collects what the event needs to appear in the filtered view. With a filter of
            // calendar B and tag X, an untagged event parsed into calendar A is moved to B and
            // given X. If its own calendar is in the filter, it stays there; if it already has a
            // tag from the filter, its tags are left alone.
            for (const AlmanderID &entry : calendarFilter) {
                if (entry == calendarID)
                    calendarShown = true;
                else if (entry.objectType() == QStringLiteral("KMTag")) {
                    ManagedObject *tag = KMCalCalendarStoreLookups::fetchObjectWithID(store, entry);
                    if (tag && std::any_of(tags.begin(), tags.end(), [tag](const auto &t) { return t.get() == tag; }))
                        alreadyTagged = true;
                    else if (tag)
                        tags.append(km::ostore::ObjectRef<>(tag));
                } else if (!fallback && entry.objectType().contains(QStringLiteral("Calendar"))) {
                    fallback = KMCalCalendarStoreLookups::fetchObjectWithID(store, entry);
                }
                // Nothing is left to change once both hold.
                if (calendarShown && alreadyTagged)
                    break;
            }
            if (fallback && !calendarShown)
                event->setToOne(u"calendar", fallback);
            if (!alreadyTagged)
                event->setToMany(u"tags", tags);
        }
        const Date start = event->startDate().value_or(suggested);
        // Measured before the start moves. An event without an end gets a duration of zero.
        const double duration = event->endDate().value_or(start).seconds() - start.seconds();
        // The default zone stands for the event's start zone, which a new event takes from it.
        const km::TimeZone zone = cachedDefaultTimeZone();
        // Keeps the parsed day and takes the suggested time of day. Friday 12:00 to 13:30 with a
        // suggestion of Tuesday 19:00 becomes Friday 19:00 to 20:30.
        const Date moved(::timeWithTimeOfDayFrom(zone, start.seconds(), suggested.seconds()));
        event->setStartDate(moved);
        event->setEndDate(Date(moved.seconds() + duration));
        // The snapshot must be taken before the deletion below, as it is built from the event.
        snapshot = BXCalendarItem::calendarEventForCoreDataEvent(event);
        if (snapshot)
            snapshot->makeAlmanderIDUUIDBased();
        KMCalCalendarStoreSpanEdits::deleteEventForSpan(store, event, kWholeEventSpan);
    }
    // Moved out and cleared before the call, so it runs once and a handler can set a new
    // completion without losing it.
    Completion done = std::move(completion);
    completion = nullptr;
    if (done)
        done(snapshot);
}

} // namespace km::quickentry
