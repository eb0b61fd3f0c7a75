// Ties the shared settings controller to the link with the main application: local changes go out
// as refresh-with-key messages, and the main application's refreshes (from the verified peer only;
// the link checks it) reload the key or every setting.
#pragma once

#include "link/LinkHandlers.h"

#include <memory>

class KMDistributedController;
class KMSharedUserDefaultsController;

namespace km::settings {

class PreferencesLinkHandler : public km::link::IPreferencesHandler {
public:
    explicit PreferencesLinkHandler(KMSharedUserDefaultsController *defaults) : m_defaults(defaults) {}
    void reloadKey(const QString &key) override;
    void notifyAppChangesForSettingsImport() override;

private:
    KMSharedUserDefaultsController *m_defaults;
};

// Registers the preferences handler with link and makes defaults send its refreshes through it
// (never launching the main application). The link must outlive the controller's use of it.
void connectSettingsToLink(KMDistributedController *link, KMSharedUserDefaultsController *defaults);

} // namespace km::settings
