// A dbus-daemon of a test's own (everyone may own any name), ended with the object. Test
// executables that need a system bus start one in main and name it in DBUS_SYSTEM_BUS_ADDRESS
// before Qt's first use of the system bus (SystemBusTestMain.cpp).
#pragma once

#include "peers/PeerProcess.h"

#include <QString>
#include <QTemporaryDir>

namespace km::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    // Starts the daemon and waits for its address; no event loop needed.
    bool start();
    QString address() const { return m_address; }
    QString errors() const;

private:
    QTemporaryDir m_dir;
    PeerProcess m_daemon;
    QString m_address;
};

} // namespace km::test
