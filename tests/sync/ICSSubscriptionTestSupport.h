// Fixture of the subscribed-calendar tests: a store, a scripted loopback server, refreshes run to
// their end, and what the store holds afterwards.
#pragma once

#include "support/LoopbackHttpServer.h"
#include "support/StoreTest.h"
#include "sync/SyncOperationICSCalendarSubscription.h"

#include <QStringList>
#include <memory>
#include <mutex>

namespace km::test {

struct SubscribedCalendar {
    QString uri;
    QString title;
    QString notes;
};

class ICSSubscriptionTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void registerEntityClasses() override;
    // Runs after the container is set up, before the store opens.
    virtual void beforeOpening() {}

    // A VCALENDAR with X-WR-CALNAME name (none when empty) and one VEVENT per summary (UIDs from
    // the summaries), in UTF-8.
    static QByteArray feed(const QString &name, const QStringList &summaries);

    // Runs the refresh to its end (and the hops after it); its results.
    QVariantMap finish(const std::shared_ptr<SyncOperationICSCalendarSubscription> &op);
    QVariantMap refreshAddress(const QUrl &url);
    QVariantMap refreshCalendar(const QString &calendarURI);
    // Waits until the sync queue is empty (a refresh started by the sheet included).
    void waitForSyncQueue();

    QList<SubscribedCalendar> subscribedCalendars();
    QStringList summariesOf(const QString &calendarURI);
    static km::Error errorOf(const QVariantMap &results);
    // The user messages the refreshes wrote (key1 "SyncError"), oldest first.
    struct Message {
        QString title;
        QString text;
        qint64 code = 0;
    };
    QList<Message> userMessages();

    std::unique_ptr<LoopbackHttpServer> server;
};

} // namespace km::test
