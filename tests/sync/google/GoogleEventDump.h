// Shared by the Google event tests: a store with a Google Calendar account, its host and calendar,
// and a JSON dump of a stored event's fields in the terms of the fixtures.
#pragma once

#include "model/KMCalCalendar.h"
#include "support/FakeSyncAccount.h"
#include "support/StoreTest.h"
#include "sync/google/GoogleCalendarObjectTransformer.h"
#include "sync/google/GoogleCalendarTransformerHost.h"

#include <QJsonObject>
#include <QList>
#include <QVariantMap>

class KMCalEvent;

namespace km::google::test {

// A Google Calendar account's host: the base's real record lookups, parked exceptions recorded.
class AccountHost : public GoogleCalendarTransformerHost {
public:
    km::ostore::ManagedObject *account = nullptr;
    QList<QJsonObject> parked;
    QVariantMap accountValues;
    double differential = 0;
    QString ownerEmail = QStringLiteral("owner@example.org");
    QString ownerName = QStringLiteral("Owner");
    km::ostore::ManagedObject *syncAccountInStore(KMCalCalendarStore *) override { return account; }
    void cacheExceptionForCalendar(const QJsonObject &event, const QJsonObject &) override { parked.append(event); }
    double serverTimeDifferential() const override { return differential; }
    QString kmOwnerEmail() const override { return ownerEmail; }
    QString kmOwnerName() const override { return ownerName; }
    QVariant syncAccountValue(const QString &key) const override { return accountValues.value(key); }
};

class GoogleEventStoreTest : public km::test::StoreTest {
protected:
    void SetUp() override;
    KMCalCalendar *localCalendar() const { return m_calendar; }
    // The fields of the item whose record has this uid ({"deleted": true} when it is gone).
    QJsonObject dumpStoredEvent(const QString &uid);
    static QJsonObject dumpEvent(KMCalEvent *event);

    km::ostore::ObjectRef<km::test::FakeSyncAccount> account;
    AccountHost host;
    GoogleCalendarObjectTransformer transformer{&host};

private:
    KMCalCalendar *m_calendar = nullptr;
};

} // namespace km::google::test
