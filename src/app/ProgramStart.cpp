#include "app/ProgramStart.h"

#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/KMSharedUserDefaultsController.h"

namespace km::app {

bool installProgramTranslations(const QLocale &locale)
{
    if (km::installTranslations(km::kBuiltInTranslations, locale))
        return true;
    return km::installTranslations(km::kBuiltInTranslations, QLocale(QLocale::English, QLocale::UnitedStates));
}

void applyLogLevelSetting(const KMSharedUserDefaultsController &settings)
{
    int levels = km::log::Error | km::log::Warning | km::log::Info;
    if (settings.boolForKey(QString::fromLatin1(kVerboseLoggingKey)))
        levels |= km::log::Debug | km::log::Verbose;
    km::log::setLevelFilter(levels);
}

} // namespace km::app
