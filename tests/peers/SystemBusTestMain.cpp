// main() of test executables that need a system bus: a private dbus-daemon named in
// DBUS_SYSTEM_BUS_ADDRESS before Qt's first use of the system bus, for fake system services
// (km_fake_login1). Added to a test executable with target_sources.
#include "peers/PrivateBus.h"
#include "support/TestRunner.h"

#include <QByteArray>
#include <cstdio>

namespace {
// Names the private system bus a test program started; a copy of the program that a test runs as
// its child (and may kill, which would leave a bus of the child's own behind) uses its parent's.
constexpr char kInheritedBus[] = "KM_TEST_PRIVATE_SYSTEM_BUS";
}

int main(int argc, char **argv)
{
    if (km::test::onlyListingTests(argc, argv))
        return km::test::runTests(argc, argv);
    const QByteArray inherited = qgetenv(kInheritedBus);
    if (!inherited.isEmpty() && inherited == qgetenv("DBUS_SYSTEM_BUS_ADDRESS"))
        return km::test::runTests(argc, argv);
    km::test::PrivateBus bus;
    if (bus.start()) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());
        qputenv(kInheritedBus, bus.address().toUtf8());
    } else {
        std::fprintf(stderr, "no private system bus: %s\n", qPrintable(bus.errors()));
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/km-no-system-bus");
    }
    return km::test::runTests(argc, argv);
}
