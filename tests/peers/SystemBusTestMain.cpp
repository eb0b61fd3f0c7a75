// main() of test executables that need a system bus: a private dbus-daemon named in
// DBUS_SYSTEM_BUS_ADDRESS before Qt's first use of the system bus, for fake system services
// (km_fake_login1). Added to a test executable with target_sources.
#include "peers/PrivateBus.h"
#include "support/TestRunner.h"

#include <QByteArray>
#include <cstdio>

int main(int argc, char **argv)
{
    if (km::test::onlyListingTests(argc, argv))
        return km::test::runTests(argc, argv);
    km::test::PrivateBus bus;
    if (bus.start()) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
    } else {
        std::fprintf(stderr, "no private system bus: %s\n", qPrintable(bus.errors()));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/km-no-system-bus");
    }
    return km::test::runTests(argc, argv);
}
