// Include in a test that uses the settings (directly or through the date functions) with
// km::test::ContainerTest: it registers the reset of the shared settings controller, so every test
// starts on its own container's suite with nothing cached.
//   #include "settings/SettingsTestSupport.h"
#pragma once

#include "settings/KMDefaultKeys.h"
#include "support/TestContainer.h"

namespace km::test {

inline const bool kSettingsCacheResetRegistered = [] {
    KMDefaultKeys::setIdentifierServiceForTesting(QStringLiteral("DesktopAlmander-test"));
    registerCacheReset("settings", [] { KMDefaultKeys::resetForTesting(); });
    return true;
}();

} // namespace km::test
