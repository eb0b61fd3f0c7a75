/*
 * Turns times into day numbers of the default zone to answer per-day queries, and sorts copies so
 * the stored lists keep their order. Hit tests and item redraws read back the rectangles recorded
 * while drawing, so an item without a recorded rectangle is neither found nor repainted. Commands
 * go from the selected identifiers through the data source to item objects, are split by kind and
 * end in menus made on demand; a menu's report of deleted items goes back to the data source. The
 * flat lists and day dictionaries are public and held separately, and removeItemWithID changes
 * both together. Without a data source, duplicate, copy and delete do nothing.
 */
#include "calendarviews/KMDCalendarView.h"

#include "app/BXMenuController.h"
#include "app/BXMenuControllerPasteboard.h"
#include "calendarviews/EmptyMenuController.h"
#include "calendarviews/KMDColorHandler.h"
#include "foundation/dates/DateTimeFunctions.h"
#include "intermediary/BXCalendarItemTransfer.h"
#include "intermediary/BXEvent.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXTask.h"
#include "platform/base/Log.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

using Kind = ICalendarItemMenu::Kind;

namespace {

// Takes the list by value, so sorting detaches this copy and leaves the caller's list alone. The
// stable sort keeps items that compare equal in their stored order, so they do not swap places
// between two draws. The comparators passed in dereference both pointers, so a day's list must
// hold no null entries.
template <class T, class Less>
QList<std::shared_ptr<T>> sortedCopy(QList<std::shared_ptr<T>> items, Less less)
{
    std::stable_sort(items.begin(), items.end(), less);
    return items;
}

template <class T>
std::optional<QList<std::shared_ptr<T>>> dayItems(const std::optional<CalendarItemDayDictionary<T>> &dictionary, double time)
{
    // No answer (nullopt) means no time or no dictionary; a day without an entry in an existing
    // dictionary gives an empty list instead.
    if (time == km::Date::kDistantFuture || !dictionary)
        return std::nullopt;
    // The key is the day number in the default zone, so 00:10 and 23:50 of one day find the same
    // list.
    return dictionary->value(dayNumberInTimeZone(cachedDefaultTimeZone(), time));
}

template <class T>
QList<AlmanderID> idsOf(const QList<std::shared_ptr<T>> &items)
{
    QList<AlmanderID> ids;
    for (const auto &item : items)
        if (item)
            ids << item->almanderID();
    return ids;
}

// Linear search that skips null entries and answers null when nothing matches.
template <class T>
BXIntermediaryObjectPtr firstWithID(const QList<std::shared_ptr<T>> &items, const AlmanderID &identifier)
{
    for (const auto &item : items)
        if (item && item->almanderID().isEqual(identifier))
            return item;
    return nullptr;
}

// Walks the whole dictionary because an item can be filed under several days, for example an event
// that runs from day 10 to day 12.
template <class T>
QSet<qint64> daysHolding(const std::optional<CalendarItemDayDictionary<T>> &dictionary, const AlmanderID &identifier)
{
    QSet<qint64> days;
    if (!dictionary)
        return days;
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
        if (firstWithID(it.value(), identifier))
            days.insert(it.key());
    return days;
}

// Prunes the flat list first, so that it is cleaned even when the dictionary was never set. Day
// numbers are added to the caller's set only where an entry was really taken out.
template <class T>
void removeFrom(QList<std::shared_ptr<T>> &items, std::optional<CalendarItemDayDictionary<T>> &dictionary,
                const AlmanderID &identifier, QSet<qint64> &days)
{
    const auto matches = [&](const std::shared_ptr<T> &item) { return item && item->almanderID().isEqual(identifier); };
    items.removeIf(matches);
    if (!dictionary)
        return;
    // A day that loses its last item keeps its key with an empty list; nothing is erased from the
    // dictionary itself during the walk.
    for (auto it = dictionary->begin(); it != dictionary->end(); ++it)
        if (it.value().removeIf(matches) > 0)
            days.insert(it.key());
}

} // namespace

KMDCalendarView::KMDCalendarView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background before a paint, so a subclass must fill the whole area it
    // is asked to paint or old pixels remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Focus by click and by Tab; without it the view would get no key presses and keyPressEvent
    // could not delete.
    setFocusPolicy(Qt::StrongFocus);
    m_selected.reserve(5);
    // Both callbacks capture this, so their tokens are kept and given back in the destructor; an
    // observer left registered would call into a destroyed view.
    auto &center = km::NotificationCenter::defaultCenter();
    m_colorToken = center.observe(KMColorChangedForDateNotification, nullptr, this,
                                  [this](const km::Notification &n) { colorDayChanged(n.userInfo); });
    m_colorClosedToken = center.observe(KMColorHandlerDidClose, nullptr, this,
                                        [this](const km::Notification &n) { colorHandlerClosed(n.userInfo); });
}

KMDCalendarView::~KMDCalendarView()
{
    auto &center = km::NotificationCenter::defaultCenter();
    center.removeObserver(m_colorToken);
    center.removeObserver(m_colorClosedToken);
}

QRectF KMDCalendarView::rectForTime(double) const { return {}; }
// With this answer a paste does nothing, and the empty rectangle above makes day redraws have no
// effect, until a subclass overrides both.
double KMDCalendarView::timeAtPoint(const QPointF &) const { return kNone; }

void KMDCalendarView::setFirstTimeInView(double time)
{
    // Snapped to the start of the day so that setDayIntervalsNeedsDisplay can step from here one
    // day at a time.
    m_firstTimeInView = beginningOfDayInTimeZone(cachedDefaultTimeZone(), time);
}

void KMDCalendarView::setLastTimeInView(double time)
{
    m_lastTimeInView = endOfDayInTimeZone(cachedDefaultTimeZone(), time);
}

BXCalendarDateRange KMDCalendarView::dateRange() const
{
    return BXCalendarDateRange::initWithFromAbsoluteTime(m_firstTimeInView, m_lastTimeInView);
}

// ---- items per date ----

std::optional<QList<std::shared_ptr<BXEvent>>> KMDCalendarView::eventsForDate(double time) const
{
    auto day = dayItems(eventDictionary, time);
    if (!day)
        return day;
    // The flag chooses between two three-way comparisons; a result below zero means that a comes
    // first. It is copied into the lambda, which therefore does not need the view.
    const bool allDayFirst = m_treatMultiDayTimedEventsAsAllDay;
    return sortedCopy(*day, [allDayFirst](const std::shared_ptr<BXEvent> &a, const std::shared_ptr<BXEvent> &b) {
        return (allDayFirst ? compareBXEventsAllDayOrMultiDayFirst(*a, *b) : compareBXEventsByStartTime(*a, *b)) < 0;
    });
}

std::optional<QList<std::shared_ptr<BXTask>>> KMDCalendarView::tasksForDate(double time) const
{
    if (time == kNone)
        return std::nullopt;
    // An unset dictionary reads as an empty day here, whereas eventsForDate passes the missing
    // answer on. Callers can tell "no dictionary" from "no items" for events only.
    auto day = dayItems(taskDictionary, time).value_or(QList<std::shared_ptr<BXTask>>{});
    return sortedCopy(day, [](const std::shared_ptr<BXTask> &a, const std::shared_ptr<BXTask> &b) {
        return compareBXTasksByDueDate(*a, *b, KMTaskOrderTag::None) < 0;
    });
}

std::optional<QList<std::shared_ptr<BXNote>>> KMDCalendarView::notesForDate(double time) const
{
    if (time == kNone)
        return std::nullopt;
    auto day = dayItems(noteDictionary, time).value_or(QList<std::shared_ptr<BXNote>>{});
    return sortedCopy(day, [](const std::shared_ptr<BXNote> &a, const std::shared_ptr<BXNote> &b) {
        return compareBXNotesByPinnedDate(*a, *b, KMTaskOrderTag::None) < 0;
    });
}

// Events come first, then tasks, then notes, each group in its own display order. For the distant
// future all three parts are empty, and so is the result.
QList<AlmanderID> KMDCalendarView::allObjectIDsForTime(double time) const
{
    return idsOf(eventsForDate(time).value_or(QList<std::shared_ptr<BXEvent>>{})) +
           idsOf(tasksForDate(time).value_or(QList<std::shared_ptr<BXTask>>{})) +
           idsOf(notesForDate(time).value_or(QList<std::shared_ptr<BXNote>>{}));
}

// Reads the dictionaries directly, since a count needs no sorting. An item filed under three days
// counts once on each of them.
int KMDCalendarView::countOfItemsForTime(double time) const
{
    return int(dayItems(eventDictionary, time).value_or(QList<std::shared_ptr<BXEvent>>{}).size() +
               dayItems(taskDictionary, time).value_or(QList<std::shared_ptr<BXTask>>{}).size() +
               dayItems(noteDictionary, time).value_or(QList<std::shared_ptr<BXNote>>{}).size());
}

QList<AlmanderID> KMDCalendarView::objectIDsForEvents() const { return idsOf(events); }
QList<AlmanderID> KMDCalendarView::objectIDsForTasks() const { return idsOf(tasks); }
QList<AlmanderID> KMDCalendarView::objectIDsForNotes() const { return idsOf(notes); }
// Built from the flat lists, so an item that spans several days is not repeated for each day.
QList<AlmanderID> KMDCalendarView::allObjectIDsInView() const
{
    return objectIDsForEvents() + objectIDsForTasks() + objectIDsForNotes();
}

BXIntermediaryObjectPtr KMDCalendarView::calendarItemForObjectID(const AlmanderID &identifier) const
{
    // The kind is read from the identifier, so only one list is searched. An identifier without a
    // kind becomes Kind(-1), which matches no case and falls through to the null answer.
    switch (ICalendarItemMenu::kindOfIdentifier(identifier).value_or(Kind(-1))) {
    case Kind::Event:
        return firstWithID(events, identifier);
    case Kind::Task:
        return firstWithID(tasks, identifier);
    case Kind::Note:
        return firstWithID(notes, identifier);
    }
    return nullptr;
}

QSet<qint64> KMDCalendarView::dayIntervalsContainingAlmanderID(const AlmanderID &identifier) const
{
    switch (ICalendarItemMenu::kindOfIdentifier(identifier).value_or(Kind(-1))) {
    case Kind::Event:
        return daysHolding(eventDictionary, identifier);
    case Kind::Task:
        return daysHolding(taskDictionary, identifier);
    case Kind::Note:
        return daysHolding(noteDictionary, identifier);
    }
    return {};
}

// Takes the item out of the flat list and of each day holding it. The returned days suit
// setDayIntervalsNeedsDisplay; this method itself requests no redraw and leaves the recorded
// rectangles and the selection as they are.
QSet<qint64> KMDCalendarView::removeItemWithID(const AlmanderID &identifier)
{
    QSet<qint64> days;
    days.reserve(7);
    switch (ICalendarItemMenu::kindOfIdentifier(identifier).value_or(Kind(-1))) {
    case Kind::Event:
        removeFrom(events, eventDictionary, identifier, days);
        break;
    case Kind::Task:
        removeFrom(tasks, taskDictionary, identifier, days);
        break;
    case Kind::Note:
        removeFrom(notes, noteDictionary, identifier, days);
        break;
    }
    return days;
}

// ---- text helpers ----

QFont KMDCalendarView::timeFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // One point smaller than the view's font, so 12 gives 11. The floor of 1 keeps the size
    // positive, as Qt requires: a view size of 1.5 would otherwise give 0.5.
    font.setPointSizeF(std::max(1.0, m_fontSize - 1));
    font.setWeight(QFont::Normal);
    // The system faces here draw their digits at one width already (tabular figures).
    return font;
}

QColor KMDCalendarView::timeColorFadedSelected(bool faded, bool selected)
{
    // Faded wins over selected: a faded time looks the same whether or not its item is selected.
    if (faded)
        return QColor::fromRgbF(0.45f, 0.45f, 0.45f, 0.5f);
    const float white = selected ? 0.4f : 0.5f;
    return QColor::fromRgbF(white, white, white, 1.0f);
}

QString KMDCalendarView::startTimeStringForEventStartTime(double eventStart, double referenceTime,
                                                          const std::optional<km::TimeZone> &eventTimeZone)
{
    const km::TimeZone defaultZone = cachedDefaultTimeZone();
    // An event without a zone of its own is read in the default zone, which makes the shift below
    // change nothing.
    const km::TimeZone zone = eventTimeZone.value_or(defaultZone);
    // The drawn day's reading in the default zone, read in the event's zone.
    const double moved = adjustTimeFromZoneToZone(defaultZone, zone, referenceTime);
    // The shift keeps the calendar date when the zones differ. With Tokyo as default and an event
    // in New York, the drawn midnight of 10 January is 10:00 on 9 January in New York; compared
    // unshifted, an event starting there on the 10th would seem to be on another day and get the
    // arrow.
    if (!isSameDayInTimeZone(zone, eventStart, moved))
        return QStringLiteral("\u2191");
    QString text = shortTimeString(zone, eventStart);
    // Zones are compared by name, so an event that states the default zone explicitly gets no
    // suffix. The abbreviation is taken at the event's start, so it follows summer time on that
    // date.
    if (eventTimeZone && eventTimeZone->name() != defaultZone.name())
        text += QStringLiteral(" %1").arg(zone.abbreviation(eventStart));
    return text;
}

// ---- redraw ----

void KMDCalendarView::setItemWithObjectIDNeedsRedraw(const AlmanderID &identifier)
{
    // toAlignedRect rounds outwards, so fractional edges are repainted too. An item with no
    // recorded rectangle causes no redraw.
    enumerateRectsForCalendarItemID(identifier, [this](const QRectF &r) { update(r.toAlignedRect()); });
}

void KMDCalendarView::setDayIntervalsNeedsDisplay(const QSet<qint64> &days)
{
    // Both ends must be set: the loop below needs a real first day to start from and a real last
    // day to stop at.
    if (days.isEmpty() || m_firstTimeInView == kNone || m_lastTimeInView == kNone)
        return;
    const km::TimeZone zone = cachedDefaultTimeZone();
    const qint64 last = dayNumberInTimeZone(zone, m_lastTimeInView);
    double t = m_firstTimeInView;
    // The day number and t advance together. With days 3 to 5 in view and the set {4, 9}, only day
    // 4 is redrawn; 9 is never reached.
    for (qint64 day = dayNumberInTimeZone(zone, t); day <= last; ++day) {
        if (days.contains(day))
            update(rectForTime(t).toAlignedRect());
        // Steps by a calendar day rather than 86400 seconds, so t stays in step with the day
        // number across 23 and 25 hour days.
        t = timeByAddingDaysInTimeZone(1, zone, t);
    }
}

void KMDCalendarView::setDragHoveringOverTime(double time)
{
    // Drag moves tend to report the same time repeatedly; leaving early avoids a repaint for each
    // of them.
    if (time == m_dragHoveringOverTime)
        return;
    // The old day must be marked before the field is overwritten, or its highlight would stay on
    // screen.
    if (m_dragHoveringOverTime != kNone)
        update(rectForTime(m_dragHoveringOverTime).toAlignedRect());
    m_dragHoveringOverTime = time;
    if (time != kNone)
        update(rectForTime(time).toAlignedRect());
}

// ---- item locations ----

void KMDCalendarView::clearAllItemLocationInformation() { m_locations.clear(); }

// Drops whole rectangles that overlap the area and does not clip them: clearing y 0 to 100 also
// removes one from 90 to 120, which must then be recorded again. Other rectangles of the same item
// stay.
void KMDCalendarView::clearLocationsInRect(const QRectF &rect)
{
    for (auto it = m_locations.begin(); it != m_locations.end();) {
        it.value().removeIf([&](const QRectF &r) { return r.intersects(rect); });
        // An item left with no rectangles loses its entry. erase returns the next position, so the
        // iterator is advanced once on either path.
        it = it.value().isEmpty() ? m_locations.erase(it) : std::next(it);
    }
}

// Replaces whatever was recorded for the item; use addRectForCalendarItemID for the further pieces
// of an item drawn in several places.
void KMDCalendarView::setRectForCalendarItemID(const QRectF &rect, const AlmanderID &identifier)
{
    if (identifier)
        m_locations.insert(identifier, {rect});
}

void KMDCalendarView::addRectForCalendarItemID(const QRectF &rect, const AlmanderID &identifier)
{
    if (identifier)
        m_locations[identifier].append(rect);
}

QRectF KMDCalendarView::rectForCalendarItemID(const AlmanderID &identifier) const
{
    const QList<QRectF> rects = m_locations.value(identifier);
    if (rects.isEmpty())
        return {};
    QRectF best = rects.first();
    // Of (10, 50), (10, 20) and (40, 0) this picks (10, 20): the smaller x decides first, and y
    // only when x is exactly equal.
    for (const QRectF &r : rects)
        if (r.x() < best.x() || (r.x() == best.x() && r.y() < best.y()))
            best = r;
    return best;
}

QRectF KMDCalendarView::rectForCalendarItemIDForTime(const AlmanderID &identifier, double time) const
{
    const QRectF day = rectForTime(time);
    QRectF found;
    for (const QRectF &r : m_locations.value(identifier))
        if (r.intersects(day))
            found = r;
    return found;
}

QList<QRectF> KMDCalendarView::rectsForCalendarItemID(const AlmanderID &identifier) const
{
    return m_locations.value(identifier);
}

void KMDCalendarView::enumerateRectsForCalendarItemID(const AlmanderID &identifier,
                                                      const std::function<void(const QRectF &)> &fn) const
{
    // value() returns an implicitly shared copy of the list, so fn may record or clear rectangles
    // without disturbing this loop.
    for (const QRectF &r : m_locations.value(identifier))
        fn(r);
}

AlmanderID KMDCalendarView::objectIDForItemAtPoint(const QPointF &point) const
{
    // The hash has no fixed order, so the answer is predictable only where the rectangles of
    // different items do not overlap.
    for (auto it = m_locations.cbegin(); it != m_locations.cend(); ++it)
        for (const QRectF &r : it.value())
            if (r.contains(point))
                return it.key();
    return {};
}

// Tells whether the item has a recorded rectangle, not whether it is in the loaded lists; an item
// not drawn yet answers false.
bool KMDCalendarView::viewContainsItemWithAlmanderID(const AlmanderID &identifier) const
{
    return !m_locations.value(identifier).isEmpty();
}

// ---- selection ----

void KMDCalendarView::addObjectIDToSelection(const AlmanderID &identifier)
{
    if (!identifier)
        return;
    // Selecting an item twice leaves the set unchanged but still requests a redraw.
    m_selected.insert(identifier);
    setItemWithObjectIDNeedsRedraw(identifier);
}

void KMDCalendarView::removeObjectIDFromSelection(const AlmanderID &identifier)
{
    if (!identifier)
        return;
    m_selected.remove(identifier);
    setItemWithObjectIDNeedsRedraw(identifier);
}

void KMDCalendarView::clearSelectedItems()
{
    // The redraws are requested while the set still knows its items. update() only schedules
    // painting, so by the time the paint runs the set is empty and the items draw as unselected.
    for (const AlmanderID &id : std::as_const(m_selected))
        setItemWithObjectIDNeedsRedraw(id);
    m_selected.clear();
}

bool KMDCalendarView::isObjectIDSelected(const AlmanderID &identifier) const { return m_selected.contains(identifier); }

void KMDCalendarView::enumerateSelectedItems(const std::function<void(const AlmanderID &)> &fn) const
{
    for (const AlmanderID &id : m_selected)
        fn(id);
}

QList<AlmanderID> KMDCalendarView::allSelectedObjectIDs() const
{
    // An answer from the data source wins even when it is an empty list; only nullopt falls back
    // to the view's own set. isObjectIDSelected and countOfSelectedItems look at the own set
    // alone. The pointer is not owned, so it has to be reset before the source goes away.
    if (m_dataSource)
        if (std::optional<QList<AlmanderID>> ids = m_dataSource->almanderIDsForAllSelectedItems())
            return *ids;
    return m_selected.values();
}

// ---- input ----

void KMDCalendarView::mousePressEvent(QMouseEvent *event)
{
    // Remembered for doPasteClipboardContents, which turns this point into the target time. Right
    // clicks count as well, so a paste from a context menu lands where the menu was opened.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        m_lastClickLocation = event->position();
    QWidget::mousePressEvent(event);
}

void KMDCalendarView::keyPressEvent(QKeyEvent *event)
{
    const QString characters = event->text();
    const bool deleteKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // These keys carry one control character or no text at all. If the event brings longer text,
    // it is consumed below and nothing is deleted.
    if (deleteKey && characters.size() <= 1) {
        deleteSelectedItems();
        event->accept();
        return;
    }
    // Text of several characters in one event is swallowed here; single characters and keys
    // without text go on to QWidget.
    if (characters.size() > 1) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- commands ----

KMDCalendarView::SplitSelection KMDCalendarView::parseCurrentSelection() const
{
    SplitSelection split;
    // Without a data source identifiers cannot be turned into items, so all three lists stay empty
    // and the callers do nothing.
    if (!m_dataSource)
        return split;
    for (const BXIntermediaryObjectPtr &item : m_dataSource->bxItemsForIDs(allSelectedObjectIDs())) {
        if (!item)
            continue;
        // Items whose identifier has no known kind end up in no list, so duplicate and delete pass
        // over them.
        switch (ICalendarItemMenu::kindOfIdentifier(item->almanderID()).value_or(Kind(-1))) {
        case Kind::Event:
            split.events << item;
            break;
        case Kind::Task:
            split.tasks << item;
            break;
        case Kind::Note:
            split.notes << item;
            break;
        }
    }
    return split;
}

ICalendarItemMenu *KMDCalendarView::menuOfKind(Kind kind)
{
    // A reference to the member slot, so the menu made below is kept for the next call. The view
    // stays the owner; callers get a plain pointer, which setting another controller for that kind
    // invalidates.
    std::unique_ptr<ICalendarItemMenu> &menu = kind == Kind::Event ? m_eventMenu : kind == Kind::Task ? m_taskMenu : m_noteMenu;
    if (!menu)
        menu = ICalendarItemMenu::make(kind, this, this);
    // A failed make leaves the slot empty, so the next call tries again; callers must expect null.
    if (!menu)
        KM_LOG_INFO(QStringLiteral("Calendar view: no %1 menu").arg(QString::fromLatin1(ICalendarItemMenu::kindName(kind))));
    return menu.get();
}

ICalendarItemMenu *KMDCalendarView::eventMenuController() { return menuOfKind(Kind::Event); }
ICalendarItemMenu *KMDCalendarView::taskMenuController() { return menuOfKind(Kind::Task); }
ICalendarItemMenu *KMDCalendarView::noteMenuController() { return menuOfKind(Kind::Note); }

EmptyMenuController *KMDCalendarView::emptyMenuController()
{
    if (!m_emptyMenu)
        m_emptyMenu = std::make_unique<EmptyMenuController>();
    return m_emptyMenu.get();
}

void KMDCalendarView::itemMenuDidDelete(Kind, const QList<AlmanderID> &ids)
{
    if (!m_dataSource)
        return;
    for (const AlmanderID &id : ids)
        m_dataSource->calendarViewUpdateViewForDeletionOfIdentifier(this, id);
}

void KMDCalendarView::duplicateSelectedItems()
{
    const SplitSelection split = parseCurrentSelection();
    // Points into split instead of copying the lists, so split has to live as long as the loop.
    // The array also fixes the order: events, tasks, notes.
    const std::pair<Kind, const QList<BXIntermediaryObjectPtr> *> kinds[] = {
        {Kind::Event, &split.events}, {Kind::Task, &split.tasks}, {Kind::Note, &split.notes}};
    for (const auto &[kind, items] : kinds) {
        if (items->isEmpty())
            continue;
        if (ICalendarItemMenu *menu = menuOfKind(kind)) {
            menu->setItems(*items);
            menu->duplicate();
        }
    }
}

void KMDCalendarView::copySelectedItems()
{
    // Hands over all kinds in a single call, so a mixed selection is copied as a whole instead of
    // kind by kind.
    if (m_dataSource)
        BXMenuController::copyBXItems(m_dataSource->bxItemsForIDs(allSelectedObjectIDs()));
}

void KMDCalendarView::cutSelectedItems() { KM_LOG_INFO(QStringLiteral("Cut!")); }

void KMDCalendarView::doPasteClipboardContents()
{
    // Before the first click the point is (0, 0), so the time a subclass gives for that corner is
    // used. A point without a time cancels the paste.
    const double time = timeAtPoint(m_lastClickLocation);
    if (time != kNone)
        BXMenuController::pasteBXItemsWithSelectedTime(time);
}

void KMDCalendarView::deleteSelectedItems()
{
    const SplitSelection split = parseCurrentSelection();
    // Set only after a menu has really handled its items. If no event menu can be made, the task
    // menu is the one that asks.
    bool handledBefore = false;
    const std::pair<Kind, const QList<BXIntermediaryObjectPtr> *> kinds[] = {
        {Kind::Event, &split.events}, {Kind::Task, &split.tasks}, {Kind::Note, &split.notes}};
    for (const auto &[kind, items] : kinds) {
        if (items->isEmpty())
            continue;
        ICalendarItemMenu *menu = menuOfKind(kind);
        if (!menu)
            continue;
        // Computed from the full split, so it also stays true for later kinds once the earlier
        // ones are deleted.
        const bool others = kind == Kind::Event  ? !split.tasks.isEmpty() || !split.notes.isEmpty()
                            : kind == Kind::Task ? !split.events.isEmpty() || !split.notes.isEmpty()
                                                 : !split.events.isEmpty() || !split.tasks.isEmpty();
        menu->setItems(*items);
        menu->setOtherItemsAreSelected(others);
        // With two events and one task, the event menu asks, told that other items are selected.
        // After a yes the task goes without a second question; after a no the method returns and
        // the task stays.
        if (handledBefore) {
            menu->deleteItemsWithoutConfirmation();
        } else if (!menu->deleteItems()) {
            return; // declined: the later kinds stay
        }
        handledBefore = true;
    }
}

void KMDCalendarView::moveSelectionToCalendar(const AlmanderID &calendarID)
{
    QList<BXIntermediaryObjectPtr> items;
    // Works on the view's own set and builds the items straight from the identifiers, so this
    // command needs no data source.
    for (const AlmanderID &id : std::as_const(m_selected))
        items << BXIntermediaryObject::initWithAlmanderID<BXEvent>(id);
    if (items.isEmpty())
        return;
    if (ICalendarItemMenu *menu = menuOfKind(Kind::Event)) {
        menu->setItems(items);
        if (!menu->moveItemsToCalendar(calendarID))
            KM_LOG_INFO(QStringLiteral("Calendar view: no calendar move registered"));
    }
}

// Runs the command without consulting isCommandEnabled; callers that need the menu rules ask
// validateMenuItem first. Unknown selectors do nothing.
void KMDCalendarView::performCommand(const QString &action)
{
    if (action == kDuplicate)
        duplicateSelectedItems();
    else if (action == kDelete)
        deleteSelectedItems();
    else if (action == kCut)
        cutSelectedItems();
    else if (action == kCopy)
        copySelectedItems();
    else if (action == kPaste)
        doPasteClipboardContents();
}

bool KMDCalendarView::isCommandEnabled(const QString &action, const SelectionSummary &s)
{
    const bool needsSelection = action == kDuplicate || action == kDelete || action == kCut || action == kCopy;
    // This test comes first, so the rules below for delete, duplicate and copy can assume at least
    // one item. Paste is left out because it needs only the pasteboard.
    if (s.count == 0 && needsSelection)
        return false;
    if (action == kPaste)
        return s.canPaste;
    // For two items of which one is read-only, delete is off while duplicate and copy stay on; a
    // travel event turns off all three.
    if (action == kDelete)
        return !s.containsTravelEvent && !s.containsReadOnlyItem;
    if (action == kDuplicate || action == kCopy)
        return !s.containsTravelEvent;
    if (action == kCut)
        return false;
    // Selectors not named above are left enabled.
    return true;
}

KMDCalendarView::SelectionSummary KMDCalendarView::selectionSummary() const
{
    SelectionSummary s;
    s.count = countOfSelectedItems();
    const QStringList types = BXMenuControllerPasteboard::currentTypes();
    s.canPaste = types.contains(BXCalendarItemTransfer::kCalendarItemType) || types.contains(AlmanderID::kPasteboardType);
    // With nothing selected or no data source the two flags stay false, and then only the count
    // and the pasteboard decide.
    if (s.count && m_dataSource) {
        for (const BXIntermediaryObjectPtr &item : m_dataSource->bxItemsForIDs(m_selected.values())) {
            // dynamic_cast of a null pointer gives null, so items that were not found are skipped.
            // The flags are only ever raised: one travel event among ten items is enough.
            if (auto *event = dynamic_cast<const BXEvent *>(item.get()); event && event->isTravelEvent())
                s.containsTravelEvent = true;
            if (auto *basic = dynamic_cast<const BXCalendarItem *>(item.get()); basic && basic->readOnly())
                s.containsReadOnlyItem = true;
        }
    }
    return s;
}
