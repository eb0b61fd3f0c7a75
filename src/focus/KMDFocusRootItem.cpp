/*
 * Builds the sections of one day, queries the wanted ones together and adds those with something
 * to show as children when their answers arrive. m_allItems holds the sections built, shown or
 * not, so that cancel and the final check can reach them. Each finished query passes through
 * sectionDidComplete to finalCheck, which waits for the wanted sections, sorts the children and
 * reports to the stored completion. The root must be owned by a shared pointer, and its reference
 * date, filter controller and other options must be set before the first fetch, because the
 * sections copy them while being built.
 */
#include "focus/KMDFocusRootItem.h"

#include "focus/FocusPreferencesViewController.h"
#include "focus/IFocusSmartGroupRequests.h"
#include "focus/IFocusWeather.h"
#include "focus/KMDAttendeeFocusItem.h"
#include "focus/KMDWeatherFocusItem.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "store/ServiceSlot.h"

using Requests = KMCalCalendarStoreFetchRequests;
using km::ostore::ObjectList;

namespace {

const QString &kIDKey = FocusPreferencesViewController::kIDKey;
const QString &kEnabledKey = FocusPreferencesViewController::kEnabledKey;
const QString kWeather = QStringLiteral("KMTodayShowWeather");
const QString kMeetings = QStringLiteral("KMTodayShowMeetings");
const QString kOverdue = QStringLiteral("KMTodayShowOverdueTasks");

} // namespace

KMDFocusRootItem::KMDFocusRootItem(km::Date date, const QString &prefsKey) : m_date(date), m_prefsKey(prefsKey) {}

KMDFocusRootItem::~KMDFocusRootItem()
{
    // Sections may outlive the root while a background query holds them, so they are told to stop
    // here.
    cancel();
}

void KMDFocusRootItem::cancel()
{
    // Once completed, a cancel changes nothing, so a later fetch can still answer with the
    // finished children.
    if (m_cancelled || m_completed)
        return;
    m_cancelled = true;
    for (const Ptr &item : std::as_const(m_allItems))
        item->cancel();
}

QVariantList KMDFocusRootItem::storedSections() const
{
    const QVariant stored = KMDefaultKeys::sharedGroupDefaults()->objectForKey(m_prefsKey);
    if (stored.isNull())
        return {};
    if (stored.typeId() != QMetaType::QVariantList) {
        static std::atomic<bool> warned{false};
        // The flag is shared by all roots, so the warning is logged once per run of the program.
        if (!warned.exchange(true))
            KM_LOG_WARN(QStringLiteral("The focus sections setting %1 is not a list; no section is shown").arg(m_prefsKey));
        return {};
    }
    QVariantList out;
    // Entries that are not maps are dropped here, which lets the callers convert each entry
    // without a check.
    for (const QVariant &entry : stored.toList())
        if (entry.typeId() == QMetaType::QVariantMap)
            out.append(entry);
    return out;
}

bool KMDFocusRootItem::referenceDateIsToday() const
{
    // Without a reference date the answer is false, which also rules out the sections valid today
    // only.
    return referenceDate() && km::isToday(*referenceDate());
}

bool KMDFocusRootItem::wantsGroupKey(const QString &key) const
{
    // An override list replaces the stored settings completely; their enabled flags are not read.
    if (m_override)
        return m_override->contains(key);
    for (const QVariant &entry : storedSections()) {
        const QVariantMap section = entry.toMap();
        if (section.value(kIDKey).toString() == key)
            return section.value(kEnabledKey).toBool();
    }
    return false;
}

bool KMDFocusRootItem::wantsGroup(const KMDFocusItem &item) const
{
    if (item.onlyValidToday() && !referenceDateIsToday())
        return false;
    return wantsGroupKey(item.key());
}

bool KMDFocusRootItem::groupKeyOnlyValidToday(const QString &key)
{
    if (key == kOverdue)
        return true;
    // The string is tested for validity before it is parsed and its object type is read.
    return AlmanderID::isValidAlmanderIDString(key) &&
           AlmanderID::AlmanderIDFromString(key).objectType() == QStringLiteral("KMSmartGroup");
}

quint64 KMDFocusRootItem::numberOfWantedGroups() const
{
    const bool today = referenceDateIsToday();
    quint64 count = 0;
    for (const QVariant &entry : storedSections()) {
        const QVariantMap section = entry.toMap();
        // With five enabled entries, among them the overdue one and one smart group, the count is
        // 5 for today and 3 for any other day.
        if (section.value(kEnabledKey).toBool() &&
            (today || !groupKeyOnlyValidToday(section.value(kIDKey).toString())))
            ++count;
    }
    return count;
}

void KMDFocusRootItem::fetchSubItemsWithCompletion(const Completion &completion)
{
    // A later call starts no new query. It gets the children present at that moment, even if
    // sections are still being fetched, and after a cancel it gets no answer.
    if (m_built) {
        if (!m_cancelled && completion)
            completion(items(), items(), true);
        return;
    }
    m_built = true;
    // Stored before the sections are built, since their answers are reported through it.
    m_completion = completion;
    buildSections();
}

void KMDFocusRootItem::buildSections()
{
    const km::Date start = km::beginningOfDay(m_date);
    const km::Date end = km::endOfDay(m_date);
    addWeather();

    // Made ahead of the events section, whose handler fills it and expects it to exist.
    m_attendeesItem = focusItemWithTitle(QStringLiteral("Meeting Attendees"));
    m_attendeesItem->setKey(kMeetings);
    addEventsSection(start, end);
    addStandardSections(start, end);

    // Indexes 1 to 9 are used by events and the standard sections, and smart filters count up from
    // 11.
    m_attendeesItem->setPreferedIndex(10);
    m_allItems.append(m_attendeesItem);

    addSmartFilterSections();
    // Has to follow the calls that add sections: they only queue their queries, and this starts
    // the whole batch.
    startQueuedQueries();

    // No query will ever run the final check: report from the main queue. Deciding this by the
    // queries started, not by counting enabled entries, also covers duplicate entries and an
    // override list, which the count does not see.
    if (!m_queryStarted) {
        // The weak pointer lets the root be freed before the queued call runs, in which case no
        // report is made.
        std::weak_ptr<KMDFocusRootItem> weakSelf = std::static_pointer_cast<KMDFocusRootItem>(shared_from_this());
        km::MainQueue::async([weakSelf] {
            if (auto self = weakSelf.lock())
                self->finalCheck();
        });
    }
}

void KMDFocusRootItem::addEventsSection(km::Date start, km::Date end)
{
    m_eventsItem = focusItemWithTitle<KMDFetchRequestFocusItem>(QStringLiteral("Events"));
    m_eventsItem->setKey(QStringLiteral("KMTodayShowEvents"));
    m_eventsItem->setReferenceDate(referenceDate());
    // When set, an empty events section is still shown, under the title given in
    // sectionDidComplete.
    m_eventsItem->setShowAlways(m_showEmptyEventsSection);
    m_eventsItem->setFetchRequestResultType(KMDFetchRequestFocusItem::Events);
    m_eventsItem->setFilterController(filterController());
    m_eventsItem->setPastApppointmentStyle(m_pastStyle);
    m_eventsItem->setFetchRequest(Requests::eventFetchRequestWithStartDateEndDate(start, end));
    m_eventsItem->setPreferedIndex(1);
    // Attendee rows are built with the events and placed on main before the events section reports:
    // both hops come from the same background block, in this order.
    std::weak_ptr<KMDFocusRootItem> weakSelf = std::static_pointer_cast<KMDFocusRootItem>(shared_from_this());
    // This runs on the background thread, so it builds a local list and leaves the root's members
    // to the main queue. Someone invited to two of the events gets two rows, as duplicates are not
    // merged.
    m_eventsItem->setCoreDataObjectsHandler([weakSelf](const ObjectList &events) {
        Items attendees;
        for (const auto &object : events) {
            auto *event = dynamic_cast<KMCalEvent *>(object.get());
            if (!event || !event->hasAttendee())
                continue;
            for (const auto &a : event->toMany(u"attendees")) {
                if (auto *attendee = dynamic_cast<KMCalAttendee *>(a.get())) {
                    auto item = std::make_shared<KMDAttendeeFocusItem>();
                    item->setRepresentedObject(AttendeeRow::attendeeRowWithAttendee(*attendee));
                    attendees.append(item);
                }
            }
        }
        km::MainQueue::async([weakSelf, attendees = std::move(attendees)] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The rows are replaced even when the section is not wanted or has none; it joins the
            // children only if it is wanted and has rows.
            self->m_attendeesItem->replaceItemsWithItems(attendees);
            if (!attendees.isEmpty() && self->wantsGroupKey(kMeetings))
                self->addItem(self->m_attendeesItem);
        });
    });
    m_allItems.append(m_eventsItem);
    // The attendees come out of the events query, so it must run when only the meetings section is
    // wanted. The events section itself is then left out in sectionDidComplete.
    if (wantsGroup(*m_eventsItem) || wantsGroupKey(kMeetings))
        startQuery(m_eventsItem);
}

void KMDFocusRootItem::addStandardSections(km::Date start, km::Date end)
{
    // Tomorrow is the next day that exists: a zone may skip a whole calendar day.
    const bool isToday = km::isToday(m_date);
    const bool isTomorrow = km::isSameDayAs(m_date, km::tomorrow(km::Date::now()));
    auto choose = [isToday, isTomorrow](const char *today, const char *tomorrow, const char *other) {
        // Today wins over tomorrow. For any other day the due section is titled "Tasks", before
        // localization.
        return QString::fromUtf8(isToday ? today : isTomorrow ? tomorrow : other);
    };
    const std::optional<KMCalCalendarStoreFetchRequests::ObjectList> noCalendars;
    struct Standard {
        QString key, title;
        KMFetchRequest request;
        unsigned type;
        quint64 index;
    };
    // The last two values of each row are the result type, 1 for tasks and 2 for notes, and the
    // preferred index. Overdue is bounded by the start of the current day and not by m_date, so
    // its query would be the same whichever day is shown; it is therefore limited to today below.
    // The two notes sections share a title and an index but have separate keys.
    const QList<Standard> standard = {
        {QStringLiteral("KMTodayShowDueTasks"), choose("Due today", "Due Tomorrow", "Tasks"),
         Requests::taskFetchRequestWithTasksDueBetweenAndIncludingCompletedCalendars(start, end, false, noCalendars), 1, 2},
        {kOverdue, QStringLiteral("Overdue"),
         Requests::taskFetchRequestWithTasksDueBeforeIncludingCompletedCalendars(km::beginningOfDay(km::Date::now()),
                                                                                 false, noCalendars),
         1, 3},
        {QStringLiteral("KMTodayShowStarredTasks"), QStringLiteral("Tasks Starred"),
         Requests::taskFetchRequestWithStarredIncludingCompleted(false), 1, 4},
        {QStringLiteral("KMTodayShowInProgress"), QStringLiteral("Tasks In Progress"),
         Requests::taskFetchRequestWithTasksInProgressBetweenEndDateIncludingCompletedCalendars(start, end, false,
                                                                                                noCalendars),
         1, 5},
        {QStringLiteral("KMTodayShowTaskStarting"),
         choose("Tasks Starting Today", "Tasks Starting Tomorrow", "Tasks Starting"),
         Requests::taskFetchRequestWithTasksStartingBetweenAndCalendars(start, end, noCalendars), 1, 6},
        {QStringLiteral("KMTodayShowNextActions"), QStringLiteral("Next Actions"),
         Requests::taskFetchRequestWithActionIncludingCompleted(1, false), 1, 7},
        {QStringLiteral("KMTodayShowCompletedTasks"), QStringLiteral("Tasks Completed"),
         Requests::taskFetchRequestWithTasksCompletedBetweenAndCalendars(start, end, noCalendars), 1, 8},
        {QStringLiteral("KMTodayShowNotes"), QStringLiteral("Notes"),
         Requests::noteFetchRequestWithNotesDatedBetweenAnd(start, end), 2, 9},
        {QStringLiteral("KMTodayShowPinnedNotes"), QStringLiteral("Notes"),
         Requests::noteFetchRequestWithNotesPinnedOnDateBetweenAnd(start, end), 2, 9},
    };
    for (const Standard &s : standard) {
        auto section = addSection(s.key, s.title, s.request, s.type, s.index);
        // The flag must be set before the wantsGroup test below, which reads it. Unwanted sections
        // stay in m_allItems without a query.
        if (s.key == kOverdue)
            section->setOnlyValidToday(groupKeyOnlyValidToday(s.key));
        if (wantsGroup(*section))
            startQuery(section);
    }
}

void KMDFocusRootItem::addWeather()
{
    auto weather = std::make_shared<KMDWeatherFocusItem>();
    weather->setKey(kWeather);
    weather->setReferenceDate(referenceDate());
    m_allItems.append(weather);
    const IFocusWeather *service = km::store::ServiceSlot<IFocusWeather>::registered();
    // The weather item is already in m_allItems at this point, so leaving early just keeps it out
    // of the children. It needs no query and is added directly when the tests pass.
    if (!service || !referenceDate() || !wantsGroup(*weather) || !service->usable() || !service->isReportFresh())
        return;
    const std::int64_t days = km::daysSinceDate(*referenceDate(), km::Date::now());
    // With a forecast of 5 days, 0 to 4 pass, while 5 and negative values do not.
    if (days >= 0 && days < service->forecastDayCount()) {
        weather->setRepresentedObject(*referenceDate());
        addItem(weather);
    }
}

std::shared_ptr<KMDFetchRequestFocusItem> KMDFocusRootItem::addSection(const QString &key, const QString &title,
                                                                       std::optional<KMFetchRequest> request,
                                                                       unsigned type, quint64 preferedIndex)
{
    auto section = focusItemWithTitle<KMDFetchRequestFocusItem>(title);
    section->setKey(key);
    section->setReferenceDate(referenceDate());
    section->setFetchRequest(std::move(request));
    section->setFetchRequestResultType(type);
    section->setFilterController(filterController());
    section->setPreferedIndex(preferedIndex);
    // Registering the section here is what lets cancel and finalCheck find it. Starting its query
    // is left to the caller.
    m_allItems.append(section);
    return section;
}

void KMDFocusRootItem::addSmartFilterSections()
{
    IFocusSmartGroupRequests *requests = km::store::ServiceSlot<IFocusSmartGroupRequests>::registered();
    if (!requests)
        return;
    quint64 index = 11;
    for (const auto &group : FocusPreferencesViewController::allSmartGroups()) {
        const QString key = AlmanderID::AlmanderIDFromObject(group.get()).stringValue();
        // Tested before the request is made, so groups that are switched off cost no request and
        // use up no index.
        if (!wantsGroupKey(key))
            continue;
        // Only task groups turn into task rows; a group of other items is left out.
        if (group->value(u"groupEntityName").toString() != QStringLiteral("KMCalTask"))
            continue;
        auto section = addSection(key, group->value(u"title").toString(), requests->fetchRequest(group.get()),
                                  KMDFetchRequestFocusItem::Tasks, index++);
        section->setIcon(QStringLiteral("smartFilterHeader"));
        // Set before the test below, so on another day the section is built but not queried.
        section->setOnlyValidToday(true);
        if (wantsGroup(*section))
            startQuery(section);
    }
}

void KMDFocusRootItem::startQuery(const std::shared_ptr<KMDFetchRequestFocusItem> &section)
{
    // Tells buildSections that a query's answer will lead to the final check, so it need not queue
    // one itself.
    m_queryStarted = true;
    std::weak_ptr<KMDFocusRootItem> weakSelf = std::static_pointer_cast<KMDFocusRootItem>(shared_from_this());
    // The section may store this completion while it fetches. A strong pointer to the section
    // inside it would then form a cycle, and a strong one to the root would keep the root alive
    // until the answer.
    std::weak_ptr<KMDFetchRequestFocusItem> weakSection = section;
    m_queuedQueries.append({section, [weakSelf, weakSection](const std::optional<Items> &, const Items &, bool) {
                                auto self = weakSelf.lock();
                                auto section = weakSection.lock();
                                if (self && section)
                                    self->sectionDidComplete(section);
                            }});
}

void KMDFocusRootItem::startQueuedQueries()
{
    // The exchange empties the queue as it hands the list over, so no query can be sent twice.
    KMDFetchRequestFocusItem::fetchSectionsWithCompletions(std::exchange(m_queuedQueries, {}));
}

void KMDFocusRootItem::sectionDidComplete(const std::shared_ptr<KMDFetchRequestFocusItem> &section)
{
    // An unwanted section arrives here when the events query ran for the attendees, and then the
    // final check still has to run. The settings are read again at this point, so a section
    // switched off during the fetch is not added.
    if (!wantsGroup(*section)) {
        if (section == m_eventsItem && wantsGroupKey(kMeetings))
            finalCheck();
        return;
    }
    const bool empty = section->items().isEmpty();
    // An empty section is dropped unless it is set to show always, and then its title is changed
    // to say that there is nothing.
    if (!empty || section->showAlways()) {
        if (empty)
            section->setTitle(localizedTitle(QStringLiteral("No Events")));
        addItem(section);
    }
    finalCheck();
}

void KMDFocusRootItem::finalCheck()
{
    // Called after each answer: with three wanted sections the first two calls return here and the
    // third goes on. Weather and attendees are not fetch sections, so the cast skips them.
    for (const Ptr &item : std::as_const(m_allItems)) {
        auto *section = dynamic_cast<KMDFetchRequestFocusItem *>(item.get());
        if (section && wantsGroup(*section) && !section->fetchCompleted())
            return;
    }
    const QHash<QString, qint64> order = m_sectionOrder;
    sortItemsUsingComparator([&order](const Ptr &a, const Ptr &b) {
        const auto ia = order.constFind(a->key()), ib = order.constFind(b->key());
        // Keys without a place in the order come first, keeping their present order because the
        // sort is stable. If notes have place 0 and events 1, then events, weather, notes becomes
        // weather, notes, events.
        if (ia == order.constEnd())
            return ib != order.constEnd();
        if (ib == order.constEnd())
            return false;
        return *ia < *ib;
    });
    // Set before the completion runs, so a cancel made from inside it has no effect.
    m_completed = true;
    // The completion gets no earlier children, and false because the answer had to be fetched. A
    // cancelled root still sorts its children but does not report.
    if (m_completion && !m_cancelled)
        m_completion(std::nullopt, items(), false);
}
