/*
 * Keeps the process's kit in a function-local static. shared() lends a plain pointer without
 * sharing ownership, so it is good only while that kit stays registered or has another owner.
 */
#include "platform/audio/AudioKit.h"

#include "platform/audio/AudioFileDuration.h"

namespace km::audio {

namespace {
std::shared_ptr<AudioKit> &sharedKit()
{
    static std::shared_ptr<AudioKit> kit;
    return kit;
}
} // namespace

PlayerNotices &PlayerNotices::instance()
{
    static PlayerNotices notices;
    return notices;
}

qint64 AudioKit::durationSeconds(const QString &path) const { return wholeSecondsRoundedUp(audioFileDurationMs(path)); }

AudioKit *AudioKit::shared() { return sharedKit().get(); }

void AudioKit::setShared(std::shared_ptr<AudioKit> kit) { sharedKit() = std::move(kit); }

} // namespace km::audio
