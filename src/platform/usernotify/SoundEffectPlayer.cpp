#include "platform/usernotify/SoundEffectPlayer.h"

#include "platform/base/Log.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace km::unotify {

SoundEffectPlayer::SoundEffectPlayer() = default;
SoundEffectPlayer::~SoundEffectPlayer() = default;

void SoundEffectPlayer::play(const QString &file)
{
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (!m_noOutputLogged)
            KM_LOG_INFO(QStringLiteral("[SoundEffectPlayer] no audio output: notification sounds are not played"));
        m_noOutputLogged = true;
        return;
    }
    if (!m_effect)
        m_effect = std::make_unique<QSoundEffect>();
    const QUrl source = QUrl::fromLocalFile(file);
    if (m_effect->source() != source)
        m_effect->setSource(source);
    m_effect->play();
}

} // namespace km::unotify
