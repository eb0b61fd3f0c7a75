// An audio kit whose microphone is a generated tone: the recorder writes real WAV samples into its
// file when closed (after live samples and a time report), or fails when told to. Playback,
// waveforms and lengths are the real Qt Multimedia kit's.
#pragma once

#include "platform/audio/AudioServices.h"
#include "platform/audio/QtAudioKit.h"

class FakeAudioKit : public km::audio::QtAudioKit {
public:
    // The program's media backend, as start-up picks it.
    FakeAudioKit() { km::audio::AudioServices::selectBackend(); }
    bool hasAudioInput() const override { return input; }
    std::unique_ptr<km::audio::IFileRecorder> makeRecorder() override;

    bool input = true;
    // Length of the tone a recording writes.
    double recordedSeconds = 1.5;
    // The recording fails once started, with this message (none: it works).
    QString failure;
    int recordersMade = 0;
};
