// Safe identifiers by source kind, matching by external identifier, and the exact occurrence of a
// repeating event, over a local tree and a synced one.
#include "EventKitFixture.h"

#include "eventkit/EKCalendarItemBoolWrapperMethods.h"
#include "eventkit/EKEventSafeEventKitIdentifier.h"
#include "eventkit/EKReminderSafeEventKitIdentifier.h"

namespace km::eventkit::test {
namespace {

using km::syscal::EKEventPtr;

// Gives each test two calendars that differ in the kind of their source: one under the fixture's
// own root, the other under a second root set up as CalDAV.
class CategoriesTest : public EventKitFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the second source, and only then the folders, because
        // the synced folder is placed under secondRoot().
        EventKitFixture::SetUp();
        useSecondSource(km::syscal::EKSourceTypeCalDAV);
        local = makeFolder(QStringLiteral("local"), QStringLiteral("Local"));
        synced = makeFolder(QStringLiteral("synced"), QStringLiteral("Synced"), {}, secondRoot());
    }
    // One event on 28 December 2026 from 09:00 to 10:00 UTC, with its UID as title. Extra lines
    // are put before END:VEVENT so that they belong to the event.
    static QStringList event(const QString &uid, const QStringList &extra = {})
    {
        QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid,
                          QStringLiteral("DTSTAMP:20261201T000000Z"), QStringLiteral("DTSTART:20261228T090000Z"),
                          QStringLiteral("DTEND:20261228T100000Z"), QStringLiteral("SUMMARY:") + uid};
        return lines + extra + QStringList{QStringLiteral("END:VEVENT")};
    }
    static QStringList todo(const QString &uid)
    {
        return {QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + uid, QStringLiteral("DTSTAMP:20261201T000000Z"),
                QStringLiteral("SUMMARY:") + uid, QStringLiteral("END:VTODO")};
    }
    // Events and reminders have separate calendars even for one folder title, so the entity type
    // is needed besides the title: the tests pass 0 for events and 1 for reminders. The result is
    // null when no title matches.
    km::syscal::EKCalendarPtr calendarTitled(const QString &title, int entityType) const
    {
        for (const auto &c : controller->eventKitStore()->calendarsForEntityType(entityType))
            if (c->title() == title)
                return c;
        return nullptr;
    }
    // Searches the one given calendar over 30 days from 28 December 2026, 00:00 UTC, which is long
    // enough for all five occurrences of the weekly event used below.
    QList<EKEventPtr> eventsOf(const km::syscal::EKCalendarPtr &calendar) const
    {
        auto *store = controller->eventKitStore();
        return store->eventsMatchingPredicate(store->predicateForEventsWithStartDateEndDateCalendars(
            km::Date(820108800), km::Date(822700800), QList<km::syscal::EKCalendarPtr>{calendar}));
    }

    QString local, synced;
};

TEST_F(CategoriesTest, SafeIdentifierFollowsTheSourceKindAndIsKept)
{
    // Both sources get the same file names and UIDs, so a difference in the identifiers can come
    // only from the kind of source.
    writeItem(local, QStringLiteral("file-ev"), event(QStringLiteral("uid-ev")));
    writeItem(synced, QStringLiteral("file-ev"), event(QStringLiteral("uid-ev")));
    writeItem(local + QStringLiteral("-todos"), QStringLiteral("file-td"), todo(QStringLiteral("uid-td")));
    writeItem(synced + QStringLiteral("-todos"), QStringLiteral("file-td"), todo(QStringLiteral("uid-td")));
    startController();
    rescan();

    // value(0) gives a null pointer for an empty list, so a missing event is reported by the
    // assertion below instead of crashing the test.
    const EKEventPtr localEvent = eventsOf(calendarTitled(QStringLiteral("Local"), 0)).value(0);
    const EKEventPtr syncedEvent = eventsOf(calendarTitled(QStringLiteral("Synced"), 0)).value(0);
    ASSERT_TRUE(localEvent && syncedEvent);
    EXPECT_EQ(safeExternalCalendarIdentifier(*localEvent), localEvent->eventIdentifier());
    // For the CalDAV event the UID is used, not the file name "file-ev", whereas the local one
    // above keeps its event identifier.
    EXPECT_EQ(safeExternalCalendarIdentifier(*syncedEvent), QStringLiteral("uid-ev"));

    auto *reminders = controller->eventKitReminderStore();
    const auto remindersOf = [&](const QString &title) {
        for (const auto &c : reminders->calendarsForEntityType(1))
            if (c->folderName().endsWith(QStringLiteral("-todos")) && c->source()->title() == title)
                return reminders->remindersMatchingPredicate(reminders->predicateForIncompleteRemindersWithDueDateStartingEndingCalendars(
                    std::nullopt, std::nullopt, QList<km::syscal::EKCalendarPtr>{c}));
        return QList<km::syscal::EKReminderPtr>();
    };
    // A reminder in a local and in a CalDAV list alike is identified by its file.
    for (const QString &source : {QStringLiteral("Home"), QStringLiteral("Feeds")}) {
        const auto found = remindersOf(source);
        ASSERT_EQ(found.size(), 1) << source.toStdString();
        EXPECT_EQ(safeExternalCalendarIdentifier(*found.first()), QStringLiteral("file-td"));
    }

    // Kept with the object: a kept value is returned as it is, also after a refresh.
    syncedEvent->setAssociatedValue(km::eventkit::kEKCacheIdentifierKey, QStringLiteral("kept"));
    EXPECT_TRUE(syncedEvent->refresh());
    // Without the kept value this would be "uid-ev" again, so the result shows that the kept value
    // is looked up before anything is derived and that refresh() does not clear it.
    EXPECT_EQ(safeExternalCalendarIdentifier(*syncedEvent), QStringLiteral("kept"));
}

TEST_F(CategoriesTest, SharedExternalIdentifierPrefersTheGivenCalendarElseTheLast)
{
    // One UID in two calendars, as when the same invitation is stored twice. The external
    // identifier alone cannot choose between them.
    writeItem(local, QStringLiteral("a"), event(QStringLiteral("shared")));
    writeItem(synced, QStringLiteral("b"), event(QStringLiteral("shared")));
    startController();
    rescan();
    auto *store = controller->eventKitStore();
    const auto all = store->calendarItemsWithExternalIdentifier(QStringLiteral("shared"));
    ASSERT_EQ(all.size(), 2);
    // Both calendars are tried in turn, because a lookup that ignored the calendar and took the
    // last match would still pass for one of them.
    for (const auto &calendar : {calendarTitled(QStringLiteral("Local"), 0), calendarTitled(QStringLiteral("Synced"), 0)}) {
        const auto match = _matchingEKEventUsingEKStoreEventExternalIdentifierAndCalendarIdentifier(
            store, QStringLiteral("shared"), calendar->calendarIdentifier());
        ASSERT_TRUE(match);
        EXPECT_EQ(match->calendar()->calendarIdentifier(), calendar->calendarIdentifier());
    }
    const auto fallback = _matchingEKEventUsingEKStoreEventExternalIdentifierAndCalendarIdentifier(
        store, QStringLiteral("shared"), QStringLiteral("unknown"));
    ASSERT_TRUE(fallback);
    // With an unknown calendar the match is not refused: the last item in the store's own order is
    // taken, so the expected value is read from that list and not fixed to a title.
    EXPECT_EQ(fallback->calendar()->calendarIdentifier(), all.last()->calendar()->calendarIdentifier());
    EXPECT_FALSE(_matchingEKEventUsingEKStoreEventExternalIdentifierAndCalendarIdentifier(store, QString(), QString()));
}

TEST_F(CategoriesTest, ExactOccurrenceIsToldApartByItsStart)
{
    writeItem(local, QStringLiteral("weekly"), event(QStringLiteral("weekly"), {QStringLiteral("RRULE:FREQ=WEEKLY;COUNT=5")}));
    startController();
    rescan();
    const auto calendar = calendarTitled(QStringLiteral("Local"), 0);
    const auto occurrences = eventsOf(calendar);
    // The occurrences fall on 28 December and 4, 11, 18 and 25 January, all within the 30 days
    // searched.
    ASSERT_EQ(occurrences.size(), 5);
    // Taken from the first occurrence but used to find the third: the occurrences share the
    // identifier, so the start date has to tell them apart.
    const QString identifier = safeExternalCalendarIdentifier(*occurrences.first());
    // 820141200 is the first start, 28 December at 09:00 UTC. Two weeks of 604800 seconds on top
    // give 11 January at 09:00.
    const km::Date third(820141200 + 2 * 7 * 86400);
    const EKEventPtr found =
        ExactEKEventOccurrenceWithSafeIdentifierOccurrenceDateEventDurationOnCalendar(identifier, third, 3600, calendar);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->startDate(), third);
    // Half an hour later, 09:30, still lies inside the third occurrence, yet nothing is found: the
    // start must agree, an overlap is not enough.
    EXPECT_FALSE(ExactEKEventOccurrenceWithSafeIdentifierOccurrenceDateEventDurationOnCalendar(
        identifier, third.addingTimeInterval(1800), 3600, calendar));
    EXPECT_EQ(hasRecurrenceRulesNumber(*found), QVariant(true));
    // The event was written without a LOCATION line. The wrappers return a boolean inside a
    // QVariant, so a missing location has to give false and not an empty variant.
    EXPECT_EQ(hasLocationNumber(*found), QVariant(false));
}

} // namespace
} // namespace km::eventkit::test
