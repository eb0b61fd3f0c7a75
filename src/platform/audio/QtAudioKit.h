// The audio kit over Qt Multimedia. Main thread: every object lives and reports there.
#pragma once

#include "platform/audio/AudioKit.h"

namespace km::audio {

class QtAudioKit : public AudioKit {
public:
    bool hasAudioInput() const override;
    std::unique_ptr<IFileRecorder> makeRecorder() override;
    std::unique_ptr<IFilePlayer> makePlayer() override;
    void waveform(const QString &path, int points, QObject *context, std::function<void(const Waveform &)> done) override;
};

// Peaks of the first channel, `points` of them, from peaks of consecutive equal blocks.
QVector<float> resamplePeaks(const QVector<float> &blockPeaks, int points);

} // namespace km::audio
