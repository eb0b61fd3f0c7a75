/*
 * Forwards each request to the backend that multimediaBackend() loads on first use. Without a
 * backend the kit still hands out working objects: a recorder and a player that report failure
 * through their signals, and a waveform that carries only an error. Callers therefore need no null
 * check and handle one failure path.
 */
#include "platform/audio/QtAudioKit.h"

#include "platform/audio/AudioBackend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>

namespace km::audio {

namespace {

// What the kit hands out when the multimedia library cannot be loaded: each reports failure.
class UnavailableRecorder : public IFileRecorder {
public:
    void start(const QString &) override
    {
        // Queued, so failed() comes after start() has returned, and not at all if the recorder is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this] { emit failed(QStringLiteral("audio is not available")); }, Qt::QueuedConnection);
    }
    void close() override {}
    bool isRecording() const override { return false; }
    qint64 currentTime() const override { return 0; }
};

class UnavailablePlayer : public IFilePlayer {
public:
    void setFile(const QString &path) override
    {
        // The file is kept and announced even though it cannot be played, so file() and the
        // listeners to PlayerNotices agree.
        m_file = path;
        emit PlayerNotices::instance().audioFileChanged(this, path);
    }
    QString file() const override { return m_file; }
    void play() override
    {
        QMetaObject::invokeMethod(this, [this] { emit failed(QStringLiteral("audio is not available")); }, Qt::QueuedConnection);
    }
    void pause() override {}
    bool isPlaying() const override { return false; }
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }

private:
    QString m_file;
};

} // namespace

// Each output point is the highest peak of its share of the blocks. 10 blocks into 4 points take
// the ranges [0,2), [2,5), [5,7) and [7,10). With fewer blocks than points, "from + 1" keeps a
// range from being empty and blocks repeat: 2 blocks into 4 points give a, a, b, b.
QVector<float> resamplePeaks(const QVector<float> &blocks, int points)
{
    QVector<float> out;
    if (blocks.isEmpty() || points <= 0)
        return out;
    out.reserve(points);
    const qint64 n = blocks.size();
    for (int i = 0; i < points; ++i) {
        qint64 from = qint64(i) * n / points;
        qint64 to = std::max(from + 1, qint64(i + 1) * n / points);
        from = std::min(from, n - 1);
        to = std::min(to, n);
        out << *std::max_element(blocks.begin() + from, blocks.begin() + to);
    }
    return out;
}

bool QtAudioKit::hasAudioInput() const
{
    AudioBackend *backend = multimediaBackend();
    return backend && backend->hasAudioInput();
}

std::unique_ptr<IFileRecorder> QtAudioKit::makeRecorder()
{
    if (AudioBackend *backend = multimediaBackend())
        return backend->makeRecorder();
    return std::make_unique<UnavailableRecorder>();
}

std::unique_ptr<IFilePlayer> QtAudioKit::makePlayer()
{
    if (AudioBackend *backend = multimediaBackend())
        return backend->makePlayer();
    return std::make_unique<UnavailablePlayer>();
}

void QtAudioKit::waveform(const QString &path, int points, QObject *context, std::function<void(const Waveform &)> done)
{
    if (AudioBackend *backend = multimediaBackend()) {
        backend->waveform(path, points, context, std::move(done));
        return;
    }
    // A null guard alone could mean that no context was given or that it has died; hasContext
    // tells the two apart, and only the second drops the call.
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QMetaObject::invokeMethod(
        context ? context : QCoreApplication::instance(),
        [guard, hasContext, done = std::move(done)] {
            if (hasContext && !guard)
                return;
            Waveform w;
            w.error = QStringLiteral("audio is not available");
            done(w);
        },
        Qt::QueuedConnection);
}

} // namespace km::audio
