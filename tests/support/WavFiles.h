// Writes 16-bit PCM WAV files of generated samples, for tests of the audio kit.
#pragma once

#include <QString>

#include <functional>

namespace km::test {

// sample(frame, channel) in [-1, 1]. False when the file cannot be written.
bool writeWav(const QString &path, int sampleRate, int channels, qint64 frames,
              const std::function<float(qint64 frame, int channel)> &sample);
// A sine tone of the frequency and amplitude on every channel.
bool writeToneWav(const QString &path, double seconds, double frequency = 440, float amplitude = 0.8f,
                  int sampleRate = 8000);
// The length in seconds as /usr/bin/python3's wave module reads it; negative when it cannot.
double pythonWaveSeconds(const QString &path);

} // namespace km::test
