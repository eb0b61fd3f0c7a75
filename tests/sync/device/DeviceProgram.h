// The device programs of the two-device sync tests: one run on the container under DIR (the
// first argument), with the store opened on the test's stand-ins for the system services.
#pragma once

#include "support/FakeAlarmRecords.h"
#include "support/FakeEventKitBridge.h"
#include "support/FakeSyncAccounts.h"
#include "support/RecordingRemoteLink.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

namespace km::test {

// One line on stdout, flushed so that a test reading a killed device still sees it.
void deviceOut(const QString &line);

// The lines sorted, each printed by deviceOut (a device's "dump").
void deviceOutSorted(QStringList lines);

class DeviceProgram {
public:
    // Makes DIR/container and DIR's data, config and cache (with extraDirs under DIR), points the
    // container and the XDG homes there, then opens the application (offscreen unless told).
    DeviceProgram(int &argc, char **argv, std::initializer_list<const char *> extraDirs = {});
    DeviceProgram(const DeviceProgram &) = delete;
    DeviceProgram &operator=(const DeviceProgram &) = delete;

    // Lets the queued work of the run end, then closes the store; the program's exit status.
    // beforeReset runs after the work ended and before the store closes.
    int finish(int status, const std::function<void()> &beforeReset = {});

private:
    struct Homes {
        Homes(const QString &dir, std::initializer_list<const char *> extraDirs);
    };
    Homes m_homes;
    QApplication m_app;
    FakeEventKitBridge m_eventKit;
    FakeSyncAccounts m_syncAccounts;
    FakeAlarmRecords m_alarmRecords;
    RecordingRemoteLink m_remoteLink;
};

} // namespace km::test
