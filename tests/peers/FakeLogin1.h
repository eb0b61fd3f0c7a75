// Drives km_fake_login1 (see FakeLogin1Main.cpp), logind's manager for tests, on a bus of the
// test's: the one at busAddress, or the system bus that the test executable's main made private.
//
//   km::test::FakeLogin1 login1;
//   ASSERT_TRUE(login1.start());
//   waitUntil([&] { return login1.inhibitors().size() == 1; });
//   login1.emitPrepareForSleep(true);
#pragma once

#include "peers/PeerProcess.h"

#include <QDBusConnection>
#include <QList>
#include <QString>

namespace km::test {

class FakeLogin1 {
public:
    struct Inhibitor {
        QString what, who, why, mode, sender;
        bool closed = false;
    };

    static QString executable();

    // Empty: $DBUS_SYSTEM_BUS_ADDRESS.
    explicit FakeLogin1(const QString &busAddress = {});
    ~FakeLogin1();
    FakeLogin1(const FakeLogin1 &) = delete;
    FakeLogin1 &operator=(const FakeLogin1 &) = delete;

    // Starts the fake and waits until it owns org.freedesktop.login1.
    bool start();
    void stop();
    QString uniqueName() const { return m_uniqueName; }
    // A connection of the test's to the fake's bus (a sender that is not logind).
    QDBusConnection connection() const { return m_bus; }

    QList<Inhibitor> inhibitors();
    void emitPrepareForSleep(bool start);
    void setInhibitFails(bool fails);

private:
    QDBusMessage control(const QString &member, const QVariantList &arguments = {});

    QString m_address;
    QString m_connectionName;
    QDBusConnection m_bus;
    PeerProcess m_process;
    QString m_uniqueName;
};

} // namespace km::test
