#include "eventkit/EventKitServices.h"

#include "eventkit/BXTaskReminderLogicEK.h"
#include "foundation/dates/DateState.h"
#include "model/IContactCards.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/syscalendar/EKEventStore.h"
#include "platform/syscalendar/SysCalEnvironment.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <mutex>

namespace EventKitServices {
namespace {

// Participants are matched against the addresses for every event read: the card is not read
// again for each of them.
constexpr double kAddressLifetime = 5.0;

std::mutex g_mutex;
QStringList g_addresses;
double g_readAt = -1;

QStringList readAddresses()
{
    QStringList out;
    KMSharedUserDefaultsController *settings = KMDefaultKeys::sharedGroupDefaults();
    const QString owner = settings ? settings->stringForKey(QStringLiteral("KMOwnerContactIdentifier")) : QString();
    if (!owner.isEmpty())
        if (auto *cards = km::model::IContactCards::registered()) {
            QString error;
            if (const auto card = cards->cardWithIdentifier(owner, &error))
                for (const QString &email : card->emails)
                    if (!email.isEmpty() && !out.contains(email, Qt::CaseInsensitive))
                        out << email;
            if (!error.isEmpty())
                KM_LOG_WARN(QStringLiteral("System calendars: the owner's card cannot be read: %1").arg(error));
        }
    const QString setting = settings ? settings->stringForKey(QStringLiteral("KMOwnerEmail")).trimmed() : QString();
    if (!setting.isEmpty() && !out.contains(setting, Qt::CaseInsensitive))
        out << setting;
    return out;
}

} // namespace

QStringList currentUserAddresses()
{
    const double now = km::Date::now().seconds();
    std::lock_guard lock(g_mutex);
    if (g_readAt < 0 || now - g_readAt > kAddressLifetime || now < g_readAt) {
        g_addresses = readAddresses();
        g_readAt = now;
    }
    return g_addresses;
}

void registerServices()
{
    km::syscal::setFolderConfigurationProvider([] {
        KMSharedUserDefaultsController *settings = KMDefaultKeys::sharedGroupDefaults();
        return settings ? settings->arrayForKey(QStringLiteral("KMSystemCalendarFolders")) : QVariantList();
    });
    {
        std::lock_guard lock(g_mutex);
        g_readAt = -1;
    }
    km::syscal::setUserAddressesProvider(&currentUserAddresses);
    // Task snapshots read straight from reminders take their dates, icon and colour as rows do.
    BXTaskReminderLogic::setRegistered(&BXTaskReminderLogicEK::shared());
    // Floating and all-day values read in the program's default zone, and the folders' index is
    // kept for it: set before the index is read (preloadSystemCalendars), not only once the store
    // opens, or a default zone other than the system's refuses the index (or reads in the other).
    km::syscal::setTimeZoneProvider([] { return cachedDefaultTimeZone().qTimeZone(); });
    km::syscal::setStateDirectory(km::appGroupContainerRoot() + QStringLiteral("/Library/SystemCalendars"));
    // The folders' index beside the database: a start shows the last reading at once.
    km::syscal::setTreeIndexDirectory(km::appGroupContainerRoot() + QStringLiteral("/Library/SystemCalendars"));
}

void preloadSystemCalendars()
{
    km::syscal::EKEventStore::preloadConfiguredSources();
}

} // namespace EventKitServices
