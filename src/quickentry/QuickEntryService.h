// Quick entry as the program reaches it: the application's new-task and new-event shortcuts open
// a new quick entry window each, and the Today view's entry field gets the summary and the item
// builders. The program calls registerWithAppServices() at start-up.
#pragma once

#include "app/AppServices.h"

namespace km::quickentry {

class QuickEntryService final : public km::app::IQuickEntryService {
public:
    void showForShortcutIdentifier(const QString &identifier) override;

    static void registerWithAppServices();
};

} // namespace km::quickentry
