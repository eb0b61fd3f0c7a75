#include "preferences/AlarmSoundTryOut.h"

#include "app/AppServices.h"
#include "foundation/FileManagerExpanded.h"
#include "platform/base/MainQueue.h"
#include "platform/usernotify/SoundEffectPlayer.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

namespace {

std::shared_ptr<km::unotify::SoundPlayer> &player()
{
    static std::shared_ptr<km::unotify::SoundPlayer> p;
    return p;
}

} // namespace

void AlarmSoundTryOut::setSoundPlayer(std::shared_ptr<km::unotify::SoundPlayer> soundPlayer)
{
    player() = std::move(soundPlayer);
}

void AlarmSoundTryOut::queueTryOut(const QString &settingKey)
{
    km::MainQueue::async([settingKey] {
        const QString name = KMDefaultKeys::sharedGroupDefaults()->stringForKey(settingKey);
        if (!name.isEmpty()) {
            const QString file = km::unotify::NotificationSounds::pathFor(name, cachesDirectory());
            if (!file.isEmpty()) {
                if (!player())
                    player() = std::make_shared<km::unotify::SoundEffectPlayer>();
                player()->play(file);
            }
        }
        km::app::AppServices::shared().alarms().resetAlarms();
    });
}
