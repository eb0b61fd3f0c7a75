// The program's audio: a recorder from the default microphone into a file, a file player, the
// waveform (peaks of the first channel) and the length of a file. Recorders and players report on
// the main thread through their signals; nothing of theirs is touched from another thread.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

namespace km::audio {

class IFileRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Starts recording into the file (MPEG-4 audio). Reports failed() when it cannot.
    virtual void start(const QString &path) = 0;
    // Ends the recording; fileClosed() follows once the file is complete.
    virtual void close() = 0;
    virtual bool isRecording() const = 0;
    // Milliseconds recorded so far.
    virtual qint64 currentTime() const = 0;

signals:
    // Live samples of the first channel in [-1, 1].
    void samplesAvailable(const QVector<float> &samples);
    void currentTimeUpdated(qint64 milliseconds);
    // The file is complete at the path (the one the recorder actually wrote).
    void fileClosed(const QString &path);
    // Recording failed or could not start; no fileClosed() follows.
    void failed(const QString &message);
};

class IFilePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Sets the file to play (announced through PlayerNotices::audioFileChanged).
    virtual void setFile(const QString &path) = 0;
    virtual QString file() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // Milliseconds.
    virtual void seek(qint64 position) = 0;
    virtual qint64 position() const = 0;
    // Milliseconds; 0 until known.
    virtual qint64 duration() const = 0;

signals:
    void positionUpdated(qint64 position, const QString &file);
    void reachedEndOfFile(const QString &file);
    void playStateChanged(bool playing);
    void durationKnown(qint64 duration);
    void failed(const QString &message);
};

// A player of the process changed its file: every player's setFile posts it (main thread).
class PlayerNotices : public QObject {
    Q_OBJECT
public:
    static PlayerNotices &instance();
signals:
    void audioFileChanged(km::audio::IFilePlayer *player, const QString &file);
};

struct Waveform {
    // `points` peaks in [0, 1] of the first channel; empty when the file could not be decoded.
    QVector<float> points;
    qint64 durationMs = 0;
    QString error;
    bool isValid() const { return !points.isEmpty(); }
};

class AudioKit {
public:
    virtual ~AudioKit() = default;
    // A microphone is there to record from.
    virtual bool hasAudioInput() const = 0;
    virtual std::unique_ptr<IFileRecorder> makeRecorder() = 0;
    virtual std::unique_ptr<IFilePlayer> makePlayer() = 0;
    // Decodes the file and calls done later on the main thread (not after `context` is gone).
    virtual void waveform(const QString &path, int points, QObject *context, std::function<void(const Waveform &)> done) = 0;
    // Whole seconds, a part rounded up; 0 below one second and for a file that cannot be read.
    virtual qint64 durationSeconds(const QString &path) const;

    // The kit start-up registers; null before.
    static AudioKit *shared();
    static void setShared(std::shared_ptr<AudioKit> kit);
};

} // namespace km::audio
