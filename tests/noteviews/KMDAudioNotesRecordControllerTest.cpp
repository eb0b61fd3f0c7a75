// The voice note panel through its states with a tone-writing microphone and the real player and
// decoder: recording, the end of a recording, play, pause, the end of the file, leaving while
// recording, a note's existing recording, a recording that fails, and no microphone at all.
#include "FakeAudioKit.h"
#include "noteviews/AudioPlotView.h"
#include "noteviews/KMDAudioNotesRecordController.h"
#include "support/WavFiles.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

using State = KMDAudioNotesRecordController::State;

namespace {

// Runs the event loop in slices of at most 20 ms until the condition holds or the time is up. The
// condition is asked once more at the end, so one met in the last slice still counts; it is called
// many times and must not change anything. False means the time ran out.
bool spinUntil(const std::function<bool()> &done, int ms = 60000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class AudioNotesRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kit is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing; the default one would delete a member.
        km::audio::AudioKit::setShared(std::shared_ptr<km::audio::AudioKit>(&kit, [](km::audio::AudioKit *) {}));
    }
    void TearDown() override
    {
        // The panel holds a pointer to the kit, so it goes first, and the shared kit is cleared
        // before the fixture's own kit is destroyed.
        panel.reset();
        km::audio::AudioKit::setShared(nullptr);
    }
    // Each call replaces the panel, so a pointer from an earlier call is no longer valid. Without
    // an argument the panel opens for a note that has no recording.
    KMDAudioNotesRecordController *show(std::optional<QString> existing = std::nullopt)
    {
        panel = std::make_unique<KMDAudioNotesRecordController>(nullptr, &kit);
        panel->setVoiceNoteURL(existing);
        panel->resize(400, 60);
        panel->show();
        QCoreApplication::processEvents();
        return panel.get();
    }
    // Makes one complete recording and returns once the panel has left the recording state. A
    // failed ASSERT in here ends only this helper, not the test that called it.
    void record(KMDAudioNotesRecordController *c)
    {
        c->recordButton()->click();
        ASSERT_EQ(c->state(), State::Recording);
        // The recorder delivers its samples on a later turn, so the second click waits for them.
        spinUntil([&] { return !c->recordPlot()->points().isEmpty(); });
        c->recordButton()->click();
        ASSERT_TRUE(spinUntil([&] { return c->state() == State::Recorded; }));
    }
    // Google Test builds a new fixture for each test, so the settings and the recorder count start
    // from their defaults. Tests change the settings before the record click, since a recorder
    // copies them when it is made.
    FakeAudioKit kit;
    std::unique_ptr<KMDAudioNotesRecordController> panel;
};

TEST_F(AudioNotesRecordTest, RecordThenPlayPauseAndPlayAgain)
{
    // Long enough that playback outlasts a loaded machine's checks.
    kit.recordedSeconds = 20.5;
    KMDAudioNotesRecordController *c = show();
    EXPECT_EQ(c->state(), State::Empty);
    EXPECT_TRUE(c->recordButton()->isEnabled());
    EXPECT_TRUE(c->playButton()->isHidden());
    EXPECT_TRUE(c->timerTextField()->isHidden());
    EXPECT_TRUE(c->recordPlot()->optimizedForRealtime());

    c->recordButton()->click();
    EXPECT_EQ(c->state(), State::Recording);
    EXPECT_TRUE(c->recordButton()->isChecked());
    ASSERT_TRUE(c->voiceNoteURL());
    const QString path = *c->voiceNoteURL();
    EXPECT_TRUE(path.endsWith(QLatin1String(".mp4")));
    // The added "/x" makes the temporary directory the parent of a file name, so both sides go
    // through the same path clean-up before they are compared.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath() + QStringLiteral("/x")).absolutePath());
    EXPECT_EQ(c->recordPlot()->plotType(), AudioPlotView::PlotType::Rolling);
    EXPECT_FALSE(c->timerTextField()->isHidden());
    // Live samples scroll in and the time follows the recorder.
    ASSERT_TRUE(spinUntil([&] { return !c->recordPlot()->points().isEmpty(); }));
    // The samples and the time of 1000 ms are sent from the same timer callback, so once points
    // are there the time has been reported too.
    EXPECT_EQ(c->timerTextField()->text(), QStringLiteral("0:01"));
    EXPECT_FALSE(c->dirty());

    c->recordButton()->click();
    // The file is closed on a later turn; until then the button stays on.
    EXPECT_TRUE(c->recordButton()->isChecked());
    ASSERT_TRUE(spinUntil([&] { return c->state() == State::Recorded; }));
    EXPECT_FALSE(c->recordButton()->isChecked());
    EXPECT_FALSE(c->recordButton()->isEnabled());
    EXPECT_FALSE(c->playButton()->isHidden());
    EXPECT_TRUE(c->playButton()->isEnabled());
    EXPECT_TRUE(c->dirty());
    EXPECT_EQ(c->duration(), 21); // 20.5 s rounded up
    EXPECT_NEAR(km::test::pythonWaveSeconds(path), 20.5, 0.001);
    EXPECT_EQ(c->fileSize(), quint64(QFileInfo(path).size()));
    EXPECT_GT(c->fileSize(), 0u);
    // The whole waveform, from the decoder.
    ASSERT_TRUE(spinUntil([&] { return c->recordPlot()->points().size() == 1024; }));
    EXPECT_EQ(c->recordPlot()->plotType(), AudioPlotView::PlotType::Buffer);

    // A second press on record does nothing: a note holds one recording.
    c->recordButton()->click();
    // The button is disabled by now, and Qt ignores click() on a disabled button. The count shows
    // that no second recorder was asked for.
    EXPECT_EQ(kit.recordersMade, 1);

    c->playButton()->click();
    // The real player runs here, so each change of state is waited for instead of expected right
    // after the click.
    ASSERT_TRUE(spinUntil([&] { return c->state() == State::Playing; }));
    EXPECT_TRUE(c->playButton()->isChecked());
    EXPECT_EQ(c->recordPlot()->plotType(), AudioPlotView::PlotType::Rolling);
    c->playButton()->click();
    ASSERT_TRUE(spinUntil([&] { return c->state() == State::Paused; }));
    EXPECT_FALSE(c->playButton()->isChecked());
    EXPECT_EQ(c->recordPlot()->plotType(), AudioPlotView::PlotType::Buffer);
    // Play again plays the recording anew.
    c->playButton()->click();
    ASSERT_TRUE(spinUntil([&] { return c->state() == State::Playing; }));
    EXPECT_FALSE(c->timerTextField()->isHidden());
    // The recording lies directly in the temporary directory, which the fixture does not empty.
    QFile::remove(path);
}

TEST_F(AudioNotesRecordTest, ARecordingUnderASecondLastsZeroSecondsAndPlaysToItsEnd)
{
    kit.recordedSeconds = 0.6;
    KMDAudioNotesRecordController *c = show();
    record(c);
    // Rounding would make 0.6 s a length of 1; under a second the length is 0 instead, and the
    // recording must still be playable.
    EXPECT_EQ(c->duration(), 0);
    EXPECT_TRUE(c->dirty());
    c->playButton()->click();
    EXPECT_FALSE(c->timerTextField()->isHidden());
    // At the end of the file the time goes and the panel is back to its recording.
    ASSERT_TRUE(spinUntil([&] { return c->timerTextField()->isHidden() && c->state() == State::Recorded; }));
    EXPECT_FALSE(c->playButton()->isChecked());
    QFile::remove(*c->voiceNoteURL());
}

TEST_F(AudioNotesRecordTest, LeavingWhileRecordingEndsTheRecordingAndKeepsIt)
{
    KMDAudioNotesRecordController *c = show();
    c->recordButton()->click();
    ASSERT_EQ(c->state(), State::Recording);
    // No events run between the click and the hide, so the recorder has not delivered a sample
    // yet; the recording must be kept all the same.
    c->hide();
    ASSERT_TRUE(spinUntil([&] { return c->dirty(); }));
    EXPECT_EQ(c->state(), State::Recorded);
    EXPECT_TRUE(QFileInfo(*c->voiceNoteURL()).isFile());
    // The default tone of 1.5 s, rounded up.
    EXPECT_EQ(c->duration(), 2);
    QFile::remove(*c->voiceNoteURL());
}

TEST_F(AudioNotesRecordTest, ANoteWithARecordingOpensRecordedAndPlayWithoutOneDisablesItself)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("voice.mp4"));
    // WAV data under an .mp4 name, just as the fake recorder leaves it.
    ASSERT_TRUE(km::test::writeToneWav(file, 3));
    KMDAudioNotesRecordController *c = show(file);
    EXPECT_EQ(c->state(), State::Recorded);
    EXPECT_FALSE(c->recordButton()->isEnabled());
    EXPECT_FALSE(c->playButton()->isHidden());
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->recordPlot()->optimizedForRealtime());
    // The waveform of an existing recording is also decoded after the panel opens, so it has to be
    // waited for.
    ASSERT_TRUE(spinUntil([&] { return c->recordPlot()->points().size() == 1024; }));
    EXPECT_EQ(KMDAudioNotesRecordController::audioDuration(file), 3);

    panel.reset();
    KMDAudioNotesRecordController *empty = show();
    // The handler is called directly because the play button is hidden while the panel is empty.
    empty->playButtonClicked();
    EXPECT_FALSE(empty->playButton()->isEnabled());
    EXPECT_EQ(empty->state(), State::Empty);
}

TEST_F(AudioNotesRecordTest, AFailedRecordingIsDroppedAndTheTooltipSaysWhy)
{
    kit.failure = QStringLiteral("device vanished");
    KMDAudioNotesRecordController *c = show();
    c->recordButton()->click();
    // The failure arrives on a later turn, so right after the click the panel already has a file
    // path; it must be gone once the state is back to Empty.
    ASSERT_TRUE(c->voiceNoteURL());
    ASSERT_TRUE(spinUntil([&] { return c->state() == State::Empty; }));
    EXPECT_FALSE(c->voiceNoteURL());
    EXPECT_FALSE(c->dirty());
    EXPECT_FALSE(c->recordButton()->isChecked());
    EXPECT_TRUE(c->recordButton()->isEnabled());
    EXPECT_TRUE(c->recordButton()->toolTip().contains(QStringLiteral("device vanished")));
    EXPECT_TRUE(c->playButton()->isHidden());
}

// The program's own kit on a machine without a microphone.
TEST_F(AudioNotesRecordTest, WithoutAMicrophoneRecordIsDisabledWithATooltip)
{
    // The real kit reports the machine's own devices, so the test means something only where there
    // is no input.
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "an audio input device is present";
    km::audio::QtAudioKit real;
    KMDAudioNotesRecordController c(nullptr, &real);
    c.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.recordButton()->isEnabled());
    EXPECT_FALSE(c.recordButton()->toolTip().isEmpty());
    // Goes past the disabled button, whose click() would do nothing, to check that the handler
    // itself refuses to record.
    c.recordButtonClicked();
    EXPECT_EQ(c.state(), State::Empty);
    EXPECT_FALSE(c.voiceNoteURL());
    EXPECT_FALSE(c.recordButton()->isChecked());
}

} // namespace
