/*
 * Plays the microphone's part from zero-delay timers: starting a recording posts one block of
 * samples and a time report, or a failure, and closing it writes the tone to the path given at the
 * start and then posts the closed signal.
 */
#include "FakeAudioKit.h"

#include "support/WavFiles.h"

#include <QTimer>

namespace {

class ToneRecorder : public km::audio::IFileRecorder {
public:
    explicit ToneRecorder(const FakeAudioKit &kit)
        : m_seconds(kit.recordedSeconds)
        , m_failure(kit.failure)
    {
    }

    void start(const QString &path) override
    {
        m_path = path;
        m_recording = true;
        QTimer::singleShot(0, this, [this] {
            // A close before this turn has already cleared the flag, so neither samples nor a
            // failure follow it.
            if (!m_recording)
                return;
            if (!m_failure.isEmpty()) {
                m_recording = false;
                emit failed(m_failure);
                return;
            }
            emit samplesAvailable(QVector<float>(1024, 0.5f));
            emit currentTimeUpdated(1000);
        });
    }

    void close() override
    {
        // After a failure or an earlier close nothing is written or signalled.
        if (!m_recording)
            return;
        m_recording = false;
        km::test::writeToneWav(m_path, m_seconds);
        QTimer::singleShot(0, this, [this] { emit fileClosed(m_path); });
    }

    bool isRecording() const override { return m_recording; }
    qint64 currentTime() const override { return 1000; }

private:
    double m_seconds;
    QString m_failure;
    QString m_path;
    bool m_recording = false;
};

} // namespace

std::unique_ptr<km::audio::IFileRecorder> FakeAudioKit::makeRecorder()
{
    ++recordersMade;
    return std::make_unique<ToneRecorder>(*this);
}
