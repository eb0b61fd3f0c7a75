/*
 * Stores a chosen alarm sound, plays it and resets the alarms. The pop-up writes the setting and
 * then calls the pane's callback; the queued step reads the setting again when it runs, so it
 * plays what is stored by then. The player is shared by all panes.
 */
#include "preferences/AlarmSoundTryOut.h"

#include "app/AppServices.h"
#include "foundation/FileManagerExpanded.h"
#include "platform/base/MainQueue.h"
#include "platform/usernotify/SoundEffectPlayer.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QComboBox>
#include <algorithm>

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
    // The key is captured by value because the step runs after the caller's string may be gone.
    km::MainQueue::async([settingKey] {
        const QString name = KMDefaultKeys::sharedGroupDefaults()->stringForKey(settingKey);
        if (!name.isEmpty()) {
            const QString file = km::unotify::NotificationSounds::pathFor(name, cachesDirectory());
            if (!file.isEmpty()) {
                // Created on first need, so a player set beforehand is used instead. An unknown or
                // empty name skips the sound, but the alarms below are still reset.
                if (!player())
                    player() = std::make_shared<km::unotify::SoundEffectPlayer>();
                player()->play(file);
            }
        }
        km::app::AppServices::shared().alarms().resetAlarms();
    });
}

QComboBox *AlarmSoundTryOut::makeSoundPopup(QWidget *parent, const QString &settingKey, std::function<void()> chosen)
{
    auto *popup = new QComboBox(parent);
    popup->setObjectName(QStringLiteral("alarmSoundPopup"));
    for (const QString &name : km::unotify::NotificationSounds::names())
        popup->addItem(name, name);
    // A name outside the table plays the default sound, the table's first.
    popup->setCurrentIndex(std::max(0, popup->findData(KMDefaultKeys::sharedGroupDefaults()->stringForKey(settingKey))));
    // activated fires for a user's choice only, so setting the index above stores nothing. The
    // value is stored before chosen() runs, since that may queue a step which reads it.
    QObject::connect(popup, &QComboBox::activated, popup, [popup, settingKey, chosen = std::move(chosen)](int index) {
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(popup->itemData(index).toString(), settingKey);
        if (chosen)
            chosen();
    });
    return popup;
}
