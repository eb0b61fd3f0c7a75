// Fixture of the Google Calendar sync tests: the real store and engine, a fixed clock, the test
// session's keyring, FakeGoogleCalendar on loopback and accounts signed in against it.
#pragma once

#include "SyncRunner.h"

#include "model/KMSyncAccountGoogleCalendar.h"
#include "peers/FakeGoogleCalendar.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"
#include "sync/google/SyncOperationGoogleCalendar.h"

#include <QJsonObject>
#include <memory>

namespace km::test::gcal
{

// Midday UTC, so the local day is the same in every zone a test pins.
constexpr double kNow = 9490.0 * 86400 + 12 * 3600;
inline const QString kAccessToken = QStringLiteral("at-s3cr3t");
inline const QString kRefreshToken = QStringLiteral("rt-s3cr3t");
inline const QString kUserName = QStringLiteral("user@example.com");

class GoogleCalendarSyncTest : public km::test::StoreTest
{
protected:
    void registerEntityClasses() override;
    void SetUp() override;
    void TearDown() override;

    // Points the API root and the token endpoint at fake (a test may make its own).
    void use(FakeGoogleCalendar &fake);
    // A saved Google Calendar account signed in with the fake's grant (syncMinDate choice given).
    km::ostore::ObjectID newAccount(const QString &title, int syncMinChoice = 0);
    KMSyncAccountGoogleCalendar *accountOnMain(const km::ostore::ObjectID &id = {});
    std::shared_ptr<SyncOperationGoogleCalendar> make(const QString &type,
                                                      const km::ostore::ObjectID &id = {});
    SyncRun run(const QString &type, const km::ostore::ObjectID &id = {})
    {
        return runner().run(make(type, id));
    }
    SyncRunner runner() { return SyncRunner(containerDir()); }

    // A local calendar (saved), in the account's calendarsToSync, with this account's record when
    // uid is not null; needsSync as given.
    km::ostore::ObjectID localCalendar(const QString &title, const std::optional<QString> &uid,
                                       bool needsSync = false, const QString &syncToken = {},
                                       const km::ostore::ObjectID &accountID = {});
    // Read on the store's queue: the account's calendar records as uid -> calendar title.
    QMap<QString, QString> calendarsByUID(const km::ostore::ObjectID &accountID = {});
    QVariant value(const km::ostore::ObjectID &id, const QString &key);
    int countOf(const QString &entity);

    km::test::TestClock clock{kNow};
    FakeGoogleCalendar fake;
    km::ostore::ObjectID account;
};

} // namespace km::test::gcal
