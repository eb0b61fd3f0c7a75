// The alarm sound try-out of the Calendar and Task panes: after the sound control's action has
// returned, one main-queue step plays the sound the setting names (looked up in the notification
// sounds' table, never taken as a path) and then rebuilds the alarm notifications.
#pragma once

#include "platform/usernotify/NotificationSounds.h"

#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QWidget;

class AlarmSoundTryOut {
public:
    // Queues the step for the string setting of key.
    static void queueTryOut(const QString &settingKey);
    // A pop-up of the table's sounds showing the setting of key; choosing one stores it, then
    // calls chosen (the pane's try-out action).
    static QComboBox *makeSoundPopup(QWidget *parent, const QString &settingKey, std::function<void()> chosen);
    // The player (the program's sound effect player by default; tests record).
    static void setSoundPlayer(std::shared_ptr<km::unotify::SoundPlayer> player);
};
