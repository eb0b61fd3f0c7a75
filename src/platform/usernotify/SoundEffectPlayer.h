// The sound player of the program: Qt Multimedia's QSoundEffect. With no audio output (CI has
// none) it says so once in the log and plays nothing. Main thread.
#pragma once

#include "platform/usernotify/NotificationSounds.h"

#include <memory>

class QSoundEffect;

namespace km::unotify {

class SoundEffectPlayer : public SoundPlayer {
public:
    SoundEffectPlayer();
    ~SoundEffectPlayer() override;
    void play(const QString &file) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
    bool m_noOutputLogged = false;
};

} // namespace km::unotify
