/*
 * Builds the store's statistics as a list of sections, each a map with rows of title and value.
 * The first section holds the tasks of external type 1, then comes one for each sync account with
 * something to count, and last the totals. Every number from the store is fetched anew through
 * countOf. The notification counter is set from outside and shared under a mutex; until it is set,
 * its row is missing.
 */
#include "store/KMCalCalendarStoreStatistics.h"

#include "model/KMSyncAccount.h"
#include "platform/base/KMLocalizedString.h"
#include "store/ISyncAccountServices.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreFetching.h"

#include <mutex>

using B = KMCalCalendarStoreFetchRequests;

namespace
{

std::mutex g_counterMutex;
std::function<qint64()> g_notificationCounter;

// The value must not be negative: the unsigned conversion would print -1 as 18446744073709551615.
QVariantMap row(const char *title, qint64 value)
{
    return {{QStringLiteral("title"), KMLocalizedString(QString::fromLatin1(title))},
            {QStringLiteral("value"), QString::number(quint64(value))}};
}

qint64 countOf(KMCalCalendarStore *store, const QString &className, const char *format = nullptr,
               const QVariantList &args = {})
{
    // Types without a ready request for all their objects get a plain one by class name.
    std::optional<KMFetchRequest> request = B::fetchRequestForAllObjectsOfType(className);
    if (!request)
        request = B::requestFor(className);
    // The given condition replaces any predicate the request came with; it is not added to it.
    if (format)
        request->predicate = B::parse(QString::fromLatin1(format), args);
    const qint64 n = KMCalCalendarStoreFetching::countOfObjectsForFetchRequest(store, &*request);
    // A count that cannot be had shows as 0, the same as an empty type.
    return n == KMCalCalendarStoreFetching::kNotFound ? 0 : n;
}

} // namespace

void KMCalCalendarStoreStatistics::setScheduledNotificationCounter(std::function<qint64()> counter)
{
    std::lock_guard lock(g_counterMutex);
    g_notificationCounter = std::move(counter);
}

QVariantList KMCalCalendarStoreStatistics::calendarStoreStatistics(KMCalCalendarStore *store)
{
    QVariantList sections;
    sections << QVariantMap{
        {QStringLiteral("data"),
         QVariantList{row("iOS Reminder Items",
                          countOf(store, QStringLiteral("KMCalTask"), "externalTypeInteger == 1"))}}};
    km::store::ISyncAccountServices *accounts = km::store::ISyncAccountServices::registered();
    // With no account services registered the loop runs over an empty list and the account
    // sections are left out.
    for (const auto &account : accounts ? accounts->allAccounts(store) : km::ostore::ObjectList()) {
        qint64 events = 0, tasks = 0, notes = 0;
        for (const auto &calendar : account->toMany(u"calendarsToSync")) {
            // The outer list holds the arguments, the inner one is the single argument for the
            // placeholder: a collection of one calendar.
            const QVariantList args{QVariant(QVariantList{QVariant::fromValue(calendar)})};
            events += countOf(store, QStringLiteral("KMCalEvent"), "calendar in (%@)", args);
            tasks += countOf(store, QStringLiteral("KMCalTask"), "calendar in (%@)", args);
            notes += countOf(store, QStringLiteral("KMCalNote"), "calendar in (%@)", args);
        }
        // Rows with a zero count are skipped, and an account without any rows gets no section.
        QVariantList rows;
        if (events)
            rows << row("Events", events);
        if (tasks)
            rows << row("Tasks", tasks);
        if (notes)
            rows << row("Notes", notes);
        if (rows.isEmpty())
            continue;
        const auto *syncAccount = dynamic_cast<const KMSyncAccount *>(account.get());
        // An account object of another class has no composed title, so its plain title attribute
        // is used.
        sections << QVariantMap{{QStringLiteral("data"), rows},
                                {QStringLiteral("SecTitle"), syncAccount
                                                                 ? syncAccount->titleWithAccountName()
                                                                 : account->value(u"title").toString()}};
    }
    // Unlike the account rows, these appear even at zero.
    QVariantList totals{
        row("Unsynced Events",
            countOf(store, QStringLiteral("KMCalEvent"), "calendar.syncAccounts.@count == 0")),
        row("Unsynced Tasks", countOf(store, QStringLiteral("KMCalTask"),
                                      "externalTypeInteger == 0 AND calendar.syncAccounts.@count == 0")),
        row("Note Items", countOf(store, QStringLiteral("KMCalNote"), "calendar.syncAccounts.@count == 0")),
        row("Tags", countOf(store, QStringLiteral("KMTag"))),
        row("Projects", countOf(store, QStringLiteral("KMProject"))),
        row("Contexts", countOf(store, QStringLiteral("KMContext"))),
        row("Calendars", countOf(store, QStringLiteral("KMCalCalendar"))),
        row("Triggers", countOf(store, QStringLiteral("KMTemplate"))),
    };
    // The counter is copied under the lock but called after its release, so a slow counter blocks
    // nobody and one that sets a new counter does not deadlock.
    std::function<qint64()> counter;
    {
        std::lock_guard lock(g_counterMutex);
        counter = g_notificationCounter;
    }
    if (counter)
        totals << row("Notifications", counter());
    sections << QVariantMap{{QStringLiteral("data"), totals}};
    return sections;
}
