// The audio kit's Qt Multimedia half, in a library of its own (multimedia/) loaded on first use, so
// that a process that never plays, records or decodes does not load Qt Multimedia and the sound
// libraries under it. The library calls back into the program's km::audio and km::log symbols
// (HostSymbols.list exports them from every executable that links the audio area).
#pragma once

#include "platform/audio/AudioKit.h"

#include <QString>

#include <functional>
#include <memory>

namespace km::audio {

// One short sound, played over the default output (Qt Multimedia's QSoundEffect).
class SoundEffect {
public:
    virtual ~SoundEffect() = default;
    virtual void play(const QString &file) = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual bool hasAudioInput() const = 0;
    virtual bool hasAudioOutput() const = 0;
    virtual std::unique_ptr<IFileRecorder> makeRecorder() = 0;
    virtual std::unique_ptr<IFilePlayer> makePlayer() = 0;
    virtual std::unique_ptr<SoundEffect> makeSoundEffect() = 0;
    virtual void waveform(const QString &path, int points, QObject *context, std::function<void(const Waveform &)> done) = 0;
};

// The backend, its library loaded by the first call (any thread); null, with the reason logged
// once, when the library cannot be loaded.
AudioBackend *multimediaBackend();

} // namespace km::audio
