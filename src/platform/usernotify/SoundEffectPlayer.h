// The sound player of the program: Qt Multimedia's QSoundEffect, through the audio backend loaded
// on the first sound. With no audio output (CI has none) or no backend it says so once in the log
// and plays nothing. Main thread.
#pragma once

#include "platform/usernotify/NotificationSounds.h"

#include <memory>

namespace km::audio {
class SoundEffect;
}

namespace km::unotify {

class SoundEffectPlayer : public SoundPlayer {
public:
    SoundEffectPlayer();
    ~SoundEffectPlayer() override;
    void play(const QString &file) override;

private:
    std::unique_ptr<km::audio::SoundEffect> m_effect;
    bool m_noOutputLogged = false;
};

} // namespace km::unotify
