/*
 * Joins a settings controller to the link in both directions: incoming requests reload it, and its
 * own refreshes go out as messages.
 */
#include "settings/KMSettingsLink.h"

#include "link/AlmanderMainXPCProtocol.h"
#include "link/KMDistributedController.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QPointer>

namespace km::settings {

void PreferencesLinkHandler::reloadKey(const QString &key)
{
    if (!key.isEmpty())
        m_defaults->reloadKey(key);
}

void PreferencesLinkHandler::notifyAppChangesForSettingsImport()
{
    // The static import routine serves the shared controller; another one is reloaded directly,
    // followed by the process-wide logging options.
    if (m_defaults == KMDefaultKeys::sharedGroupDefaults()) {
        KMDefaultKeys::notifyAppChangesForSettingsImport();
    } else {
        m_defaults->reloadSettings();
        KMDefaultKeys::_loadLoggingLevels();
    }
}

void connectSettingsToLink(KMDistributedController *link, KMSharedUserDefaultsController *defaults)
{
    link->setPreferencesHandler(std::make_shared<PreferencesLinkHandler>(defaults));
    // Becomes null when the link is destroyed, so a later refresh is dropped instead of using a
    // dangling pointer.
    QPointer<KMDistributedController> guard(link);
    defaults->setRefreshSender([guard](const QString &key) {
        if (KMDistributedController *l = guard.data())
            l->sendDistributedNotificationXpcClosure(false, [key](AlmanderMainXPCProtocol &main) { main.xpc_refreshWithKey(key); });
    });
}

} // namespace km::settings
