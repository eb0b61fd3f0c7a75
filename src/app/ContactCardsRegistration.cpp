#include "app/ContactCardsRegistration.h"

#include "intermediary/VCardContactCards.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <memory>

namespace km::app {

void registerContactCards()
{
    KMSharedUserDefaultsController *settings = KMDefaultKeys::sharedGroupDefaults();
    static std::unique_ptr<VCardContactCards> cards;
    auto fresh = std::make_unique<VCardContactCards>(
        VCardContactCards::foldersFromSetting(settings->arrayForKey(QStringLiteral("KMContactCardFolders"))));
    km::model::IContactCards::setRegistered(fresh.get());
    // The previous instance goes only after the slot no longer names it.
    cards = std::move(fresh);

    const QStringList folders = cards->readFolders();
    const QString owner = settings->stringForKey(QStringLiteral("KMOwnerContactIdentifier"));
    QString ownerText = QStringLiteral("no owner card is set");
    if (!owner.isEmpty()) {
        QString error;
        const auto card = cards->cardWithIdentifier(owner, &error);
        ownerText = card ? QStringLiteral("the owner card is found")
                         : QStringLiteral("the owner card is not found%1").arg(error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error));
    }
    KM_LOG_INFO(QStringLiteral("[Contacts] contact cards from %1 folder(s) %2; %3")
                    .arg(folders.size())
                    .arg(folders.isEmpty() ? QStringLiteral("(none exists)") : folders.join(QStringLiteral(", ")), ownerText));
}

} // namespace km::app
