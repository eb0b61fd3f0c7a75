// Qt Multimedia's half of the audio kit and the notification sounds, a library of its own that
// the program loads when audio is first used (AudioBackend.h): Qt Multimedia, its backend and the
// sound libraries under it stay out of a process that never plays or records.
#include "platform/audio/AudioBackend.h"
#include "platform/audio/QtAudioKit.h"
#include "platform/base/Log.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QAudioSource>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace km::audio {

namespace {

// Frames summed into one peak while decoding (bounds the memory of long files).
constexpr qint64 kFramesPerBlock = 256;

// Channel 0 of interleaved samples in the format, as floats in [-1, 1].
QVector<float> firstChannel(const char *data, qint64 bytes, const QAudioFormat &format)
{
    // Works on whole frames, so leftover bytes at the end are dropped: 4098 bytes of 16-bit
    // stereo, at 4 bytes a frame, give 1024 samples. Reading at the start of each frame picks
    // channel 0. A format without a frame size gives an empty result, which also avoids dividing
    // by zero.
    QVector<float> out;
    const int frameBytes = format.bytesPerFrame();
    if (frameBytes <= 0)
        return out;
    const qint64 frames = bytes / frameBytes;
    out.reserve(frames);
    for (qint64 i = 0; i < frames; ++i)
        out << format.normalizedSampleValue(data + i * frameBytes);
    return out;
}

// Runs two readers of one microphone: the capture session writes the file, while a QAudioSource
// supplies the live samples. The recorder's state changes decide when the file is complete, so
// fileClosed() comes from the stopped state and not from close(). A failure sets m_failed, which
// replaces fileClosed() with failed().
class QtFileRecorder : public IFileRecorder {
public:
    QtFileRecorder()
    {
        m_session.setRecorder(&m_recorder);
        connect(&m_recorder, &QMediaRecorder::durationChanged, this, &IFileRecorder::currentTimeUpdated);
        connect(&m_recorder, &QMediaRecorder::errorOccurred, this,
                [this](QMediaRecorder::Error, const QString &message) { fail(message); });
        connect(&m_recorder, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
            if (state == QMediaRecorder::RecordingState) {
                // Remembers that recording really began, so that a stopped state without it is not
                // taken for a finished file.
                m_recording = true;
            } else if (state == QMediaRecorder::StoppedState && m_recording) {
                // The file is finished once the recorder reports stopped.
                m_recording = false;
                stopLive();
                // The recorder may have written to another name than the one asked for, so its own
                // location is preferred. The requested path is the fallback when that location is
                // not local or nothing exists there.
                const QUrl actual = m_recorder.actualLocation();
                const QString path = actual.isLocalFile() ? actual.toLocalFile() : m_path;
                if (!m_failed)
                    emit fileClosed(QFileInfo::exists(path) ? path : m_path);
            }
        });
    }

    void start(const QString &path) override
    {
        // Path and failure flag are set before anything can fail: fail() logs the path, and a flag
        // left from an earlier recording would silence its report.
        m_path = path;
        m_failed = false;
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            // Queued, so the caller gets failed() after start() has returned, as with a failure
            // the recorder reports later.
            QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("no audio input device")); }, Qt::QueuedConnection);
            return;
        }
        m_input = std::make_unique<QAudioInput>(device);
        m_session.setAudioInput(m_input.get());
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder.setMediaFormat(format);
        m_recorder.setOutputLocation(QUrl::fromLocalFile(path));
        m_recorder.record();
        // Live samples come from a second reader of the same device, on this thread.
        m_source = std::make_unique<QAudioSource>(device, device.preferredFormat());
        // Started without a target device, the source returns a QIODevice to read from, or null
        // when it cannot start. In that case the file is still recorded, only without live
        // samples.
        m_live = m_source->start();
        if (m_live)
            connect(m_live, &QIODevice::readyRead, this, [this] {
                const QByteArray bytes = m_live->readAll();
                // The bytes are in the device's preferred format, whatever its sample type, so the
                // source's own format has to go with them.
                const QVector<float> samples = firstChannel(bytes.constData(), bytes.size(), m_source->format());
                if (!samples.isEmpty())
                    emit samplesAvailable(samples);
            });
    }

    void close() override
    {
        // Stopping a running recorder leads to the stopped state, whose handler ends the live
        // reader. A recorder that is already stopped reports no change, so the live reader is
        // ended directly.
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState)
            m_recorder.stop();
        else
            stopLive();
    }

    bool isRecording() const override { return m_recorder.recorderState() != QMediaRecorder::StoppedState; }
    qint64 currentTime() const override { return m_recorder.duration(); }

private:
    void fail(const QString &message)
    {
        if (m_failed)
            return;
        // Must be set before stop() below: the stopped state that follows checks it and then sends
        // no fileClosed(). It also reduces several errors of one recording to a single failed().
        m_failed = true;
        KM_LOG_ERROR(QStringLiteral("[audio] recording into %1 failed: %2").arg(m_path, message));
        stopLive();
        if (m_recorder.recorderState() != QMediaRecorder::StoppedState)
            m_recorder.stop();
        emit failed(message);
    }

    void stopLive()
    {
        if (m_source)
            m_source->stop();
        // The device belongs to m_source, so the pointer is only borrowed and is dropped once the
        // source has stopped. Calling this twice does no harm.
        m_live = nullptr;
    }

    QMediaCaptureSession m_session;
    QMediaRecorder m_recorder;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_live = nullptr;
    QString m_path;
    bool m_recording = false;
    bool m_failed = false;
};

// Passes the signals of QMediaPlayer on as those of IFilePlayer, adding the current file where the
// signal carries one.
class QtFilePlayer : public IFilePlayer {
public:
    QtFilePlayer()
    {
        // In Qt 6 a player has no sound until an audio output is set.
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::positionChanged, this,
                [this](qint64 position) { emit positionUpdated(position, m_file); });
        connect(&m_player, &QMediaPlayer::durationChanged, this, &IFilePlayer::durationKnown);
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia)
                emit reachedEndOfFile(m_file);
        });
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            // Paused and stopped both count as not playing.
            emit playStateChanged(state == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &message) {
            KM_LOG_ERROR(QStringLiteral("[audio] playing %1 failed: %2").arg(m_file, message));
            emit failed(message);
        });
    }

    void setFile(const QString &path) override
    {
        // The same file still loading is left to load: setting a source stops the player, and a stop
        // while GStreamer's decoder is adding its pads deadlocks the two threads.
        const bool loadingIt = path == m_file && m_player.mediaStatus() == QMediaPlayer::LoadingMedia;
        m_file = path;
        if (!loadingIt)
            m_player.setSource(QUrl::fromLocalFile(path));
        // Announced even when the source was left alone, so listeners hear of every setFile()
        // call.
        emit PlayerNotices::instance().audioFileChanged(this, path);
    }
    QString file() const override { return m_file; }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }
    void seek(qint64 position) override { m_player.setPosition(position); }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
    QString m_file;
};

// One decoding; deletes itself after reporting once.
class WaveformJob : public QObject {
public:
    // The signals are connected before start(), so no buffer or error is missed. Whether a context
    // was given is stored apart, because m_context reads null both for no context and for one that
    // has died.
    WaveformJob(const QString &path, int points, QObject *context, std::function<void(const Waveform &)> done)
        : m_points(points), m_context(context), m_hasContext(context != nullptr), m_done(std::move(done))
    {
        connect(&m_decoder, &QAudioDecoder::bufferReady, this, [this] { readBuffer(); });
        connect(&m_decoder, &QAudioDecoder::finished, this, [this] { finish(QString()); });
        // qOverload picks the signal, since QAudioDecoder also has a getter named error().
        connect(&m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
                [this](QAudioDecoder::Error) { finish(m_decoder.errorString().isEmpty() ? QStringLiteral("decoding failed")
                                                                                        : m_decoder.errorString()); });
        m_decoder.setSource(QUrl::fromLocalFile(path));
        m_path = path;
    }

    void start()
    {
        if (!QFileInfo(m_path).isFile()) {
            // Queued, so done is not called from inside waveform() and the job is not finished
            // while its creator still uses it.
            QMetaObject::invokeMethod(this, [this] { finish(QStringLiteral("no such file")); }, Qt::QueuedConnection);
            return;
        }
        m_decoder.start();
    }

private:
    void readBuffer()
    {
        // Blocks run across buffer borders, which is why m_peak and m_inBlock are members: 1000
        // samples fill 3 blocks of 256 and leave 232 for the next buffer. A minute at 48000 Hz is
        // 2,880,000 frames but only 11,250 stored peaks.
        while (m_decoder.bufferAvailable()) {
            const QAudioBuffer buffer = m_decoder.read();
            if (!buffer.isValid())
                continue;
            const QAudioFormat format = buffer.format();
            m_sampleRate = format.sampleRate();
            const QVector<float> samples = firstChannel(buffer.constData<char>(), buffer.byteCount(), format);
            for (float s : samples) {
                m_peak = std::max(m_peak, std::fabs(s));
                if (++m_inBlock == kFramesPerBlock) {
                    // Floating-point audio can exceed full scale, while a waveform's peaks are
                    // promised to lie in [0, 1].
                    m_blocks << std::min(1.0f, m_peak);
                    m_peak = 0;
                    m_inBlock = 0;
                }
            }
            m_frames += samples.size();
        }
    }

    void finish(const QString &error)
    {
        // An error and the end of decoding can both arrive; the first one reports. The flag is set
        // before stop(), so a signal sent from there finds it set.
        if (m_finished)
            return;
        m_finished = true;
        m_decoder.stop();
        // The last, partly filled block counts too, or a file shorter than 256 frames would have
        // no peaks.
        if (m_inBlock > 0)
            m_blocks << std::min(1.0f, m_peak);
        Waveform w;
        // After an error the peaks gathered so far are discarded, so a result is either a full
        // waveform or an error.
        if (error.isEmpty() && !m_blocks.isEmpty()) {
            w.points = resamplePeaks(m_blocks, m_points);
            // 132300 frames at 44100 Hz give 3000 ms.
            w.durationMs = m_sampleRate > 0 ? m_frames * 1000 / m_sampleRate : 0;
        } else {
            w.error = error.isEmpty() ? QStringLiteral("no audio") : error;
            KM_LOG_INFO(QStringLiteral("[audio] no waveform of %1: %2").arg(m_path, w.error));
        }
        if (!m_hasContext || m_context)
            m_done(w);
        // This runs inside a signal of m_decoder, a member of the job, so deletion has to wait for
        // the event loop.
        deleteLater();
    }

    QAudioDecoder m_decoder;
    QString m_path;
    int m_points;
    QPointer<QObject> m_context;
    bool m_hasContext;
    std::function<void(const Waveform &)> m_done;
    QVector<float> m_blocks;
    float m_peak = 0;
    qint64 m_inBlock = 0;
    qint64 m_frames = 0;
    int m_sampleRate = 0;
    bool m_finished = false;
};

class QtSoundEffect : public SoundEffect {
public:
    void play(const QString &file) override
    {
        const QUrl source = QUrl::fromLocalFile(file);
        // Setting a source loads it, so playing the same sound again reuses what is loaded.
        if (m_effect.source() != source)
            m_effect.setSource(source);
        m_effect.play();
    }

private:
    QSoundEffect m_effect;
};

class MultimediaBackend : public AudioBackend {
public:
    // Decodings still running when the process ends go first: each pipeline's threads end with its
    // decoder, so none of them is still loading plugins while the exit handlers run.
    ~MultimediaBackend() override
    {
        // The list is emptied before the deletions. Jobs that have already deleted themselves read
        // as null, and deleting null does nothing.
        for (const QPointer<WaveformJob> &job : std::exchange(m_jobs, {}))
            delete job.data();
    }
    bool hasAudioInput() const override { return !QMediaDevices::defaultAudioInput().isNull(); }
    bool hasAudioOutput() const override { return !QMediaDevices::audioOutputs().isEmpty(); }
    std::unique_ptr<IFileRecorder> makeRecorder() override { return std::make_unique<QtFileRecorder>(); }
    std::unique_ptr<IFilePlayer> makePlayer() override { return std::make_unique<QtFilePlayer>(); }
    std::unique_ptr<SoundEffect> makeSoundEffect() override { return std::make_unique<QtSoundEffect>(); }
    void waveform(const QString &path, int points, QObject *context, std::function<void(const Waveform &)> done) override
    {
        // The job owns itself and goes away after reporting; m_jobs only watches it. Dropping the
        // null entries on each call keeps the list from growing with every finished decoding.
        auto *job = new WaveformJob(path, points, context, std::move(done));
        m_jobs.removeIf([](const QPointer<WaveformJob> &j) { return j.isNull(); });
        m_jobs.append(job);
        job->start();
    }

private:
    QList<QPointer<WaveformJob>> m_jobs;
};

} // namespace

} // namespace km::audio

// C linkage keeps the name unmangled and default visibility exports it, so dlsym() finds it under
// the string that loadBackend() uses. Name and signature must match there, as the cast hides any
// difference. The backend is a static of the library: callers must not delete it, and its
// destructor runs when the process exits.
extern "C" __attribute__((visibility("default"))) km::audio::AudioBackend *km_audio_multimedia_backend()
{
    static km::audio::MultimediaBackend backend;
    return &backend;
}
