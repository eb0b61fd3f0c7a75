// The audio kit over Qt Multimedia on generated WAV files: lengths read from the headers (checked
// against python's wave module), waveforms through the real decoder, playback, the players'
// file-change notice, a recorder without a microphone, and the start-up registration.
#include "platform/audio/AudioFileDuration.h"
#include "platform/audio/AudioServices.h"
#include "platform/audio/QtAudioKit.h"
#include "support/WavFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace km::audio;

namespace {

// Keeps the event loop turning in slices of up to 20 ms until done() holds or the time is up, then
// asks done() once more, so a condition met in the last slice still counts. Given a condition that
// never holds, it serves as a plain wait during which events are still delivered.
bool spinUntil(const std::function<bool()> &done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Turns the kit's callback into a return value by running the event loop until the callback has
// come. A timeout is recorded as a test failure and gives a default Waveform, so a caller's own
// checks still run.
Waveform waveformOf(AudioKit &kit, const QString &path, int points)
{
    std::optional<Waveform> result;
    int calls = 0;
    kit.waveform(path, points, nullptr, [&](const Waveform &w) {
        result = w;
        ++calls;
    });
    EXPECT_TRUE(spinUntil([&] { return result.has_value(); }));
    // One more pass over the queue lets a repeated callback show up before the calls are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    return result.value_or(Waveform{});
}

// An MPEG-4 file of only the boxes the length is read from.
QByteArray mp4WithMovieHeader(quint32 timescale, quint32 duration)
{
    // A box is a 4-byte big-endian length, a 4-letter type and the body. The length counts its own
    // 8 header bytes, so the 100-byte mvhd body is announced as 108.
    auto box = [](const char *type, const QByteArray &body) {
        QByteArray b(4, '\0');
        qToBigEndian(quint32(8 + body.size()), b.data());
        return b + QByteArray(type) + body;
    };
    QByteArray mvhd(100, '\0'); // version 0
    // In version 0 the body opens with 4 bytes of version and flags and two 4-byte times, which
    // puts the timescale at offset 12 and the duration at 16.
    qToBigEndian(timescale, mvhd.data() + 12);
    qToBigEndian(duration, mvhd.data() + 16);
    // The free box makes the reader step over a box it has no use for before it reaches moov. The
    // explicit length 8 keeps the zero bytes, at which the literal would otherwise end.
    return box("ftyp", QByteArray("M4A \0\0\0\0", 8)) + box("free", QByteArray(16, 'x')) +
           box("moov", box("mvhd", mvhd));
}

} // namespace

class AudioKitTest : public ::testing::Test {
protected:
    // The kit member already exists when this runs, but no test body has called it yet, so the
    // backend is chosen before the kit's first use. A failed assertion in SetUp keeps the test
    // body from running.
    void SetUp() override
    {
        AudioServices::selectBackend();
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char *name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
    QtAudioKit kit;
};

TEST_F(AudioKitTest, WholeSecondsRoundUpAndShortOrUnreadableFilesAreZero)
{
    struct Case {
        const char *name;
        double seconds;
        qint64 expected;
    };
    // 1.2 and 2.999 seconds round up to 2 and 3, a whole 1.0 stays 1, and 0.5 gives 0 although
    // plain rounding up would make it 1.
    for (const Case &c : {Case{"half.wav", 0.5, 0}, Case{"one.wav", 1.0, 1}, Case{"onefifth.wav", 1.2, 2},
                          Case{"three.wav", 2.999, 3}}) {
        ASSERT_TRUE(km::test::writeToneWav(path(c.name), c.seconds));
        EXPECT_NEAR(km::test::pythonWaveSeconds(path(c.name)), c.seconds, 0.001) << c.name;
        EXPECT_EQ(kit.durationSeconds(path(c.name)), c.expected) << c.name;
    }
    QFile junk(path("junk.wav"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The length 20 is spelled out because the bytes contain zeros: five 4-byte fields, of which
    // the last claims 4294967295 bytes of data. Without a format there is no byte rate to turn
    // that into seconds.
    junk.write("RIFF\x10\0\0\0WAVEdata\xff\xff\xff\xff", 20); // data before its format
    junk.close();
    EXPECT_EQ(kit.durationSeconds(path("junk.wav")), 0);
    EXPECT_EQ(kit.durationSeconds(path("missing.mp4")), 0);
    // The millisecond function keeps "unknown" apart from a length, where the kit folds both into
    // 0.
    EXPECT_EQ(audioFileDurationMs(path("missing.mp4")), std::nullopt);
}

TEST_F(AudioKitTest, MpegFourLengthComesFromTheMovieHeader)
{
    struct Case {
        quint32 timescale, duration;
        std::optional<qint64> ms;
    };
    int i = 0;
    // 132301 units at 44100 per second are a little over 3 seconds, and the fraction of a
    // millisecond is dropped. A timescale of 0 cannot be divided by, and a duration of all ones is
    // the format's mark for an unknown length, so neither may yield a number.
    for (const Case &c : {Case{44100, 44100 * 3 + 1, 3000}, Case{1000, 999, 999}, Case{0, 5, std::nullopt},
                          Case{600, 0xffffffffu, std::nullopt}}) {
        const QString file = dir.filePath(QStringLiteral("m%1.mp4").arg(i++));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(mp4WithMovieHeader(c.timescale, c.duration));
        f.close();
        EXPECT_EQ(audioFileDurationMs(file), c.ms) << c.timescale << " " << c.duration;
    }
    // A box claiming more than the file holds.
    QByteArray cut = mp4WithMovieHeader(1000, 5000);
    // The whole file is 156 bytes with moov starting at 40. After the cut 76 bytes remain of the
    // 116 that moov claims, and the timescale and duration are still among them, so the refusal
    // has to come from the box length and not from missing fields.
    cut.chop(40);
    QFile f(path("cut.mp4"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cut);
    f.close();
    EXPECT_EQ(audioFileDurationMs(path("cut.mp4")), std::nullopt);
}

TEST_F(AudioKitTest, PeaksAreResampledByTheirMaximum)
{
    // Each output point takes the largest of its inputs: (0.1, 0.9) gives 0.9 and (0.2, 0.3) gives
    // 0.3. An average would flatten a short peak.
    EXPECT_EQ(resamplePeaks({0.1f, 0.9f, 0.2f, 0.3f}, 2), (QVector<float>{0.9f, 0.3f}));
    EXPECT_EQ(resamplePeaks({0.5f}, 3), (QVector<float>{0.5f, 0.5f, 0.5f}));
    // No input stays empty instead of becoming 1024 zeros, which would look like silence.
    EXPECT_TRUE(resamplePeaks({}, 1024).isEmpty());
}

// Decoded by QAudioDecoder: one second of silence, then one of a loud tone on the first channel
// only (the second channel is loud throughout, and must not show).
TEST_F(AudioKitTest, WaveformShowsTheFirstChannelOverTheWholeFile)
{
    const int rate = 8000;
    ASSERT_TRUE(km::test::writeWav(path("halves.wav"), rate, 2, 2 * rate, [&](qint64 f, int channel) {
        const float tone = 0.9f * float(std::sin(2 * M_PI * 440 * double(f) / rate));
        return channel == 1 || f >= rate ? tone : 0.0f;
    }));
    const Waveform w = waveformOf(kit, path("halves.wav"), 1024);
    ASSERT_TRUE(w.isValid()) << w.error.toStdString();
    ASSERT_EQ(w.points.size(), 1024);
    EXPECT_NEAR(double(w.durationMs), 2000, 20);
    // 16000 frames over 1024 points are about 15.6 frames a point, so the tone starts at point
    // 512. Stopping at 500 and resuming at 530 leaves the decoder some 23 ms and 35 ms of play
    // around that edge. A point spans more than half a period of the 440 Hz tone (about 18
    // frames), so each loud one holds a crest or a trough near 0.9.
    for (int i = 0; i < 500; ++i)
        ASSERT_LT(w.points[i], 0.05f) << i;
    for (int i = 530; i < 1024; ++i)
        ASSERT_GT(w.points[i], 0.8f) << i;
}

TEST_F(AudioKitTest, WaveformOfAMissingOrUndecodableFileReportsOnceWithAnError)
{
    QFile text(path("text.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not audio at all");
    text.close();
    for (const char *name : {"missing.wav", "text.wav"}) {
        const Waveform w = waveformOf(kit, path(name), 1024);
        EXPECT_FALSE(w.isValid()) << name;
        EXPECT_FALSE(w.error.isEmpty()) << name;
    }
}

TEST_F(AudioKitTest, WaveformIsNotDeliveredToAContextThatIsGone)
{
    ASSERT_TRUE(km::test::writeToneWav(path("tone.wav"), 1));
    bool called = false;
    auto context = std::make_unique<QObject>();
    kit.waveform(path("tone.wav"), 16, context.get(), [&](const Waveform &) { called = true; });
    // The context goes before the event loop has run again, while the request is still under way.
    context.reset();
    // A second request on the same file finishes after the first.
    const Waveform later = waveformOf(kit, path("tone.wav"), 16);
    EXPECT_TRUE(later.isValid());
    // Nothing ends this wait early; it gives a late delivery 200 ms to show itself.
    spinUntil([] { return false; }, 200);
    EXPECT_FALSE(called);
}

TEST_F(AudioKitTest, PlayerAnnouncesItsFileAndPlaysAWavToTheEnd)
{
    ASSERT_TRUE(km::test::writeToneWav(path("tone.wav"), 1));
    std::unique_ptr<IFilePlayer> player = kit.makePlayer();
    // The notices come from one shared object, so this spy starts after the player is made and
    // counts what setFile causes. All the spies are in place before setFile and play, since a
    // signal sent inside those calls would otherwise be missed.
    QSignalSpy notices(&PlayerNotices::instance(), &PlayerNotices::audioFileChanged);
    QSignalSpy ended(player.get(), &IFilePlayer::reachedEndOfFile);
    QSignalSpy states(player.get(), &IFilePlayer::playStateChanged);
    QSignalSpy failures(player.get(), &IFilePlayer::failed);
    player->setFile(path("tone.wav"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.first().at(0).value<IFilePlayer *>(), player.get());
    EXPECT_EQ(notices.first().at(1).toString(), path("tone.wav"));
    EXPECT_EQ(player->file(), path("tone.wav"));
    player->play();
    // Waiting for a failure as well ends the test at once with the player's own message, where
    // waiting for the end alone would run into the 60-second limit.
    ASSERT_TRUE(spinUntil([&] { return !ended.isEmpty() || !failures.isEmpty(); }))
        << "neither end of file nor failure";
    ASSERT_TRUE(failures.isEmpty()) << failures.first().at(0).toString().toStdString();
    EXPECT_EQ(ended.first().at(0).toString(), path("tone.wav"));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_TRUE(states.first().at(0).toBool());
    EXPECT_FALSE(player->isPlaying());
}

// Without a microphone (this machine and CI have none) a recording fails and writes nothing.
TEST_F(AudioKitTest, RecordingWithoutAnInputDeviceFailsAndWritesNoFile)
{
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "an audio input device is present";
    EXPECT_FALSE(kit.hasAudioInput());
    std::unique_ptr<IFileRecorder> recorder = kit.makeRecorder();
    QSignalSpy failed(recorder.get(), &IFileRecorder::failed);
    QSignalSpy closed(recorder.get(), &IFileRecorder::fileClosed);
    recorder->start(path("voice.mp4"));
    EXPECT_TRUE(failed.isEmpty()); // reported later, not inside start()
    ASSERT_TRUE(spinUntil([&] { return !failed.isEmpty(); }));
    // Closing a recorder that has already failed must add neither a second failure nor a
    // fileClosed; the 200 ms after it give either one time to arrive.
    recorder->close();
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(QFile::exists(path("voice.mp4")));
}

TEST(AudioServicesTest, StartUpRegistersTheQtKitOnTheGStreamerBackend)
{
    const QByteArray saved = qgetenv("QT_MEDIA_BACKEND");
    // The fixture's SetUp may already have set the variable in this process, and selectBackend
    // keeps a value it finds, so it has to be unset for the default to show.
    qunsetenv("QT_MEDIA_BACKEND");
    AudioKit::setShared(nullptr);
    AudioServices::registerServices();
    EXPECT_NE(dynamic_cast<QtAudioKit *>(AudioKit::shared()), nullptr);
    EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), "gstreamer");
    // A backend named by the environment is kept.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    AudioServices::selectBackend();
    EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), "ffmpeg");
    qputenv("QT_MEDIA_BACKEND", saved.isEmpty() ? QByteArray("gstreamer") : saved);
    AudioKit::setShared(nullptr);
}
