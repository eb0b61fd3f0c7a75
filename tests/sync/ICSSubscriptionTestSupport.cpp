/*
 * Starts subscription refreshes in a test store, waits for them on the main thread and reads back
 * what they left. A refresh is started from an address or, inside a store block, from a calendar;
 * both ways end in the same wait, and the results are taken only after it. The readers enter the
 * store through performBlockAndWait and copy plain strings and numbers out, so no managed object
 * leaves the block. The idle timeout, the sheet observer and the credentials are static state that
 * outlasts a test, so tear-down puts them back once the sync queue has run empty.
 */
#include "ICSSubscriptionTestSupport.h"

#include "model/KMCalCalendar.h"
#include "model/KMDataModel.h"
#include "model/ItemContainers.h"
#include "platform/base/Date.h"
#include "platform/base/MainQueue.h"
#include "platform/base/MainThreadWait.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "sync/ICSSubscriptionCredentials.h"
#include "sync/SyncOperationQueue.h"

#include <algorithm>

namespace km::test {

void ICSSubscriptionTest::SetUp()
{
    StoreTest::SetUp();
    beforeOpening();
    // The result is unused: the call opens the store here, after the hook has had its turn and
    // before the test body runs.
    store();
    // Shorter than the 60 that tear-down restores, so a refresh that hears nothing gives up
    // sooner.
    SyncOperationICSCalendarSubscription::setIdleTimeoutForTesting(10);
}

void ICSSubscriptionTest::TearDown()
{
    // Comes first, while the server still answers: an operation that outlived its test would lose
    // its server and meet settings already put back.
    waitForSyncQueue();
    server.reset();
    SyncOperationICSCalendarSubscription::setIdleTimeoutForTesting(60);
    SyncOperationICSCalendarSubscription::setSheetPresentedObserverForTesting({});
    km::sync::ICSSubscriptionCredentials::resetForTesting();
    StoreTest::TearDown();
}

void ICSSubscriptionTest::registerEntityClasses() { KMDataModel::registerEntityClasses(); }

QByteArray ICSSubscriptionTest::feed(const QString &name, const QStringList &summaries)
{
    QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\n");
    if (!name.isEmpty())
        text += QStringLiteral("X-WR-CALNAME:%1\r\n").arg(name);
    // Each event gets its own day in March 2026, 10:00 to 11:00 UTC: the first summary falls on
    // 20260301, the second on 20260302. Up to 31 summaries give valid dates.
    int day = 1;
    for (const QString &s : summaries) {
        QString uid = s;
        uid.replace(u' ', u'-');
        text += QStringLiteral("BEGIN:VEVENT\r\nUID:%1@feed.test\r\nDTSTAMP:20260101T000000Z\r\n"
                               "DTSTART:202603%2T100000Z\r\nDTEND:202603%2T110000Z\r\nSUMMARY:%3\r\nEND:VEVENT\r\n")
                    .arg(uid)
                    .arg(day, 2, 10, QLatin1Char('0'))
                    .arg(s);
        ++day;
    }
    text += QStringLiteral("END:VCALENDAR\r\n");
    return text.toUtf8();
}

QVariantMap ICSSubscriptionTest::finish(const std::shared_ptr<SyncOperationICSCalendarSubscription> &op)
{
    // A timeout is recorded as a failure but does not stop here; the results are still read, and
    // may then be incomplete.
    EXPECT_TRUE(km::MainThreadWait::until([&] { return op->isFinished(); }, 60));
    drainMainQueue();
    return op->syncResults();
}

QVariantMap ICSSubscriptionTest::refreshAddress(const QUrl &url)
{
    return finish(SyncOperationICSCalendarSubscription::refreshICSCalendarFromURLCompletionBlock(url, {}));
}

QVariantMap ICSSubscriptionTest::refreshCalendar(const QString &calendarURI)
{
    // Declared outside the block so that the wait happens after the block has returned and the
    // refresh is not kept from the store.
    std::shared_ptr<SyncOperationICSCalendarSubscription> op;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        km::ostore::ManagedObject *c =
            s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(calendarURI)));
        EXPECT_TRUE(c);
        op = SyncOperationICSCalendarSubscription::refreshCalendarCompletionBlock(c, {});
    });
    return finish(op);
}

void ICSSubscriptionTest::waitForSyncQueue()
{
    EXPECT_TRUE(km::MainThreadWait::until(
        [] {
            // Hops run inside the condition because an operation may need the main thread to
            // finish; otherwise the count could stay above zero.
            km::MainQueue::runPendingHops();
            return km::sync::syncOperationQueue().operationCount() == 0;
        },
        60));
    drainMainQueue();
}

QList<SubscribedCalendar> ICSSubscriptionTest::subscribedCalendars()
{
    QList<SubscribedCalendar> out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        for (const auto &c : ItemContainers::fetch(s, QStringLiteral("KMCalCalendar"), false, QStringLiteral("type = %@"),
                                                   {CalCalendarTypeSubscription}))
            out.append({c->objectID().uriRepresentation().toString(), c->value(u"title").toString(),
                        c->value(u"notes").toString()});
    });
    return out;
}

QStringList ICSSubscriptionTest::summariesOf(const QString &calendarURI)
{
    QStringList out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        km::ostore::ManagedObject *c =
            s->objectWithID(KMCalCalendarStore::managedObjectIDForURIRepresentation(QUrl(calendarURI)));
        // A calendar that is gone gives the same empty list as one without events.
        if (!c)
            return;
        for (const auto &e : s->objectsForFetchRequest(KMCalCalendarStoreFetchRequests::eventFetchRequestWithEventsInCalendars(
                 km::ostore::ObjectList{km::ostore::ObjectRef<>(c)})))
            out << e->value(u"title").toString();
    });
    // Sorted by text, so tests compare with a fixed list and not with the order of the fetch.
    out.sort();
    return out;
}

km::Error ICSSubscriptionTest::errorOf(const QVariantMap &results)
{
    // Without an error under the key this is a default-constructed km::Error.
    return results.value(SyncOperationICSCalendarSubscription::kResultError).value<km::Error>();
}

QList<ICSSubscriptionTest::Message> ICSSubscriptionTest::userMessages()
{
    QList<Message> out;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        km::ostore::ObjectList found = ItemContainers::fetch(s, QStringLiteral("KMUserMessage"), false,
                                                             QStringLiteral("key1 == %@"),
                                                             {SyncOperationICSCalendarSubscription::kUserMessageKey1});
        // std::sort is not stable: two messages with an equal createdDate may come in either
        // order.
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return a->value(u"createdDate").template value<km::Date>() < b->value(u"createdDate").template value<km::Date>();
        });
        for (const auto &m : found)
            out.append({m->value(u"title").toString(), m->value(u"text").toString(), m->value(u"code").toLongLong()});
    });
    return out;
}

} // namespace km::test
