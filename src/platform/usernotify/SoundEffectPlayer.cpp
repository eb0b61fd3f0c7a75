/*
 * Plays one sound file per call through the audio backend, keeping one effect object that the
 * first call with an output creates.
 */
#include "platform/usernotify/SoundEffectPlayer.h"

#include "platform/audio/AudioBackend.h"
#include "platform/base/Log.h"

namespace km::unotify {

SoundEffectPlayer::SoundEffectPlayer() = default;
// The header only forward-declares SoundEffect, and unique_ptr needs the full type to delete it.
SoundEffectPlayer::~SoundEffectPlayer() = default;

void SoundEffectPlayer::play(const QString &file)
{
    km::audio::AudioBackend *backend = km::audio::multimediaBackend();
    if (!backend || !backend->hasAudioOutput()) {
        if (!m_noOutputLogged)
            KM_LOG_INFO(QStringLiteral("[SoundEffectPlayer] no audio output: notification sounds are not played"));
        m_noOutputLogged = true;
        return;
    }
    if (!m_effect)
        m_effect = backend->makeSoundEffect();
    m_effect->play(file);
}

} // namespace km::unotify
