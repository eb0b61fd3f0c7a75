/*
 * Builds a whole 16-bit PCM WAV in memory, header first and then the samples frame by frame, and
 * writes it in one go. The tone writer is a one-channel call of the general writer, and the length
 * is read back through Python, independently of the code that wrote the file.
 */
#include "support/WavFiles.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace km::test {

namespace {
void put32(QByteArray &b, quint32 v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}
void put16(QByteArray &b, quint16 v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}
} // namespace

bool writeWav(const QString &path, int sampleRate, int channels, qint64 frames,
              const std::function<float(qint64, int)> &sample)
{
    const quint32 dataBytes = quint32(frames * channels * 2);
    QByteArray b;
    b.append("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. One second of mono at 8000 Hz has 16000 data bytes, so 16036 is
    // written.
    put32(b, 36 + dataBytes);
    b.append("WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, quint16(channels));
    put32(b, quint32(sampleRate));
    put32(b, quint32(sampleRate * channels * 2));
    put16(b, quint16(channels * 2));
    put16(b, 16);
    b.append("data");
    put32(b, dataBytes);
    // Clamped before scaling, as 1.5 would give 49151, which doesn't fit 16 bits signed; 1.0 gives
    // 32767 and -1.0 gives -32767.
    for (qint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            put16(b, quint16(qint16(std::lround(std::clamp(sample(f, c), -1.0f, 1.0f) * 32767))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(b) == b.size();
}

bool writeToneWav(const QString &path, double seconds, double frequency, float amplitude, int sampleRate)
{
    const qint64 frames = qint64(std::llround(seconds * sampleRate));
    return writeWav(path, sampleRate, 1, frames, [&](qint64 f, int) {
        return amplitude * float(std::sin(2 * M_PI * frequency * double(f) / sampleRate));
    });
}

double pythonWaveSeconds(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, wave\nw = wave.open(sys.argv[1])\nprint(w.getnframes() / w.getframerate())"),
             path});
    // A Python that doesn't start, runs past 60 s or fails gives -1.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

} // namespace km::test
