// The alarm sound try-out of the Calendar and Task panes: after the sound control's action has
// returned, one main-queue step plays the sound the setting names (looked up in the notification
// sounds' table, never taken as a path) and then rebuilds the alarm notifications.
#pragma once

#include "platform/usernotify/NotificationSounds.h"

#include <QString>
#include <memory>

class AlarmSoundTryOut {
public:
    // Queues the step for the string setting of key.
    static void queueTryOut(const QString &settingKey);
    // The player (the program's sound effect player by default; tests record).
    static void setSoundPlayer(std::shared_ptr<km::unotify::SoundPlayer> player);
};
