/*
 * Runs a panel that records a voice note, then plays it back with its waveform. The recorder
 * exists just while a recording runs: startRecording() creates it, and recordingClosed() or
 * recordingFailed() lets it go. The player is made once by player() and reused. Signals of both
 * drive the plot, the time label and the buttons, while state() derives the current state from the
 * members instead of storing it.
 */
#include "noteviews/KMDAudioNotesRecordController.h"

#include "foundation/FileManagerExpanded.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalNote.h"
#include "noteviews/AudioPlotView.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

using km::audio::AudioKit;
using km::audio::IFilePlayer;
using km::audio::IFileRecorder;
using km::audio::Waveform;
using km::ostore::ObjectRef;

namespace {
// Points requested for a whole recording. Playback scrolls slices of the same list into the plot.
constexpr int kWaveformPoints = 1024;
// Microphone samples summed into one peak of the rolling plot.
constexpr int kSamplesPerPeak = 256;
} // namespace

// Without a kit of its own the panel takes the shared one, which may be missing too, so later uses
// of m_kit test for null.
KMDAudioNotesRecordController::KMDAudioNotesRecordController(QWidget *parent, AudioKit *kit)
    : QWidget(parent)
    , m_kit(kit ? kit : AudioKit::shared())
{
    setObjectName(QStringLiteral("KMDAudioNotesRecordController"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    m_recordButton = new QToolButton(this);
    m_recordButton->setObjectName(QStringLiteral("recordButton"));
    m_recordButton->setCheckable(true);
    m_recordButton->setText(QStringLiteral("\u25CF"));
    m_playButton = new QToolButton(this);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_playButton->setCheckable(true);
    m_playButton->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_playButton->setToolTip(KMLocalizedString(QStringLiteral("VoiceNotePlay")));
    m_plot = new AudioPlotView(this);
    m_timeField = new QLabel(this);
    m_timeField->setObjectName(QStringLiteral("timerTextField"));
    layout->addWidget(m_recordButton);
    layout->addWidget(m_playButton);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_timeField);
    // The recording's buttons act on clicks; their checked state is set here, not by the click.
    connect(m_recordButton, &QToolButton::clicked, this, [this] { recordButtonClicked(); });
    connect(m_playButton, &QToolButton::clicked, this, [this] { playButtonClicked(); });

    // Load: no plot background, the play button hidden, the player observed.
    m_plot->setBackgroundColor(QColor());
    m_playButton->hide();
    player();
    updateRecordAvailability();
    applyPanelColour();
}

KMDAudioNotesRecordController::~KMDAudioNotesRecordController()
{
    // The members are destroyed after this body, but before QObject drops the connections. Signals
    // sent during that time would reach a half-destroyed panel.
    if (m_recorder)
        m_recorder->disconnect(this);
    if (m_player)
        m_player->disconnect(this);
}

// The result is in seconds, while the player's positions are in milliseconds. Without a registered
// kit it is 0.
qint64 KMDAudioNotesRecordController::audioDuration(const QString &path)
{
    if (AudioKit *kit = AudioKit::shared())
        return kit->durationSeconds(path);
    KM_LOG_ERROR(QStringLiteral("[KMDAudioNotesRecordController] no audio kit registered"));
    return 0;
}

// Returns the first attachment whose file exists on the local disk; objects of other classes and
// missing files are passed over. The note must not be null.
std::optional<QString> KMDAudioNotesRecordController::voiceNoteFile(const KMCalNote *note)
{
    for (const ObjectRef<> &object : note->toMany(u"attachments"))
        if (auto *attachment = dynamic_cast<KMCalAttachmentInfo *>(object.get())) {
            const QUrl url = attachment->filePathURL();
            if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
                return url.toLocalFile();
        }
    return std::nullopt;
}

KMDAudioNotesRecordController::State KMDAudioNotesRecordController::state() const
{
    // The recorder is tested first because startRecording() sets m_voiceNoteURL before any
    // recording is finished, so the path alone would look like a finished one.
    if (m_recorder)
        return State::Recording;
    if (!m_voiceNoteURL)
        return State::Empty;
    if (m_player && m_player->isPlaying())
        return State::Playing;
    return m_paused ? State::Paused : State::Recorded;
}

// Creates the player on first use and connects its signals in the same branch, so repeated calls
// do not connect them twice. Returns null when there is no kit, which callers must check.
IFilePlayer *KMDAudioNotesRecordController::player()
{
    if (!m_player && m_kit) {
        m_player = m_kit->makePlayer();
        IFilePlayer *p = m_player.get();
        connect(p, &IFilePlayer::playStateChanged, this, [this](bool playing) { playStateChanged(playing); });
        connect(p, &IFilePlayer::positionUpdated, this, [this](qint64 position, const QString &) {
            // An update arriving after a pause is dropped, since it would draw a slice over the
            // whole waveform that playStateChanged() has requested.
            if (!m_player || !m_player->isPlaying())
                return;
            m_timeField->setText(formattedTime(position));
            // The played part of the recording's peaks scrolls in.
            const qint64 total = m_player->duration() > 0 ? m_player->duration() : m_duration * 1000;
            // The fallback length turns m_duration from seconds into milliseconds. There is
            // nothing to add until the waveform has arrived, a length is known and the position
            // has passed the part already drawn.
            if (m_playWaveform.isEmpty() || total <= 0 || position <= m_playDrawnMs)
                return;
            const qsizetype n = m_playWaveform.size();
            // Maps times to indexes. With 1024 points, a total of 10000 ms, 2000 ms drawn and a
            // position of 2500 ms, points 204 up to but not including 256 are added. The next
            // slice starts from the same formula, so slices neither overlap nor leave gaps. The
            // bound n covers positions beyond the total.
            const qsizetype from = std::min<qsizetype>(n, m_playDrawnMs * n / total);
            const qsizetype to = std::min<qsizetype>(n, position * n / total);
            if (to > from)
                m_plot->updateBuffer(m_playWaveform.mid(from, to - from));
            m_playDrawnMs = position;
        });
        connect(p, &IFilePlayer::reachedEndOfFile, this, [this](const QString &) {
            m_paused = false;
            m_plot->clear();
            m_timeField->hide();
        });
    }
    return m_player.get();
}

// Drops fractions of a second and treats negative times as 0: 65900 ms gives "1:05". Minutes run
// on past the hour, so 3600000 ms gives "60:00".
QString KMDAudioNotesRecordController::formattedTime(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A visible panel refreshes at once, a hidden one when it is next shown. During a recording the
// refresh is skipped, because viewWillAppear() would disable the button that stops it.
void KMDAudioNotesRecordController::setVoiceNoteURL(std::optional<QString> path)
{
    m_voiceNoteURL = std::move(path);
    if (isVisible() && !m_recorder)
        viewWillAppear();
}

void KMDAudioNotesRecordController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    viewWillAppear();
}

void KMDAudioNotesRecordController::viewWillAppear()
{
    m_timeField->hide();
    if (!m_voiceNoteURL) {
        m_plot->setOptimizedForRealtime(true);
        return;
    }
    m_playButton->show();
    m_plot->show();
    m_plot->setOptimizedForRealtime(false);
    // The panel already holds a recording, so a new one cannot be started over it.
    m_recordButton->setEnabled(false);
    if (IFilePlayer *p = player())
        p->setFile(*m_voiceNoteURL);
    drawWholeWaveform();
}

void KMDAudioNotesRecordController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A child hidden explicitly stays hidden when its parent is shown again, which is why
    // viewWillAppear(), startRecording() and playButtonClicked() call show() on the plot.
    m_plot->hide();
    m_plot->setOptimizedForRealtime(true);
    // Hiding the panel ends a running recording. m_closing keeps close() from being requested
    // twice when the record button has already asked for it.
    if (m_recorder && !m_closing) {
        m_closing = true;
        m_recorder->close();
    }
    if (m_player && m_player->isPlaying()) {
        m_player->pause();
        m_paused = true;
    }
}

void KMDAudioNotesRecordController::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyPanelColour();
}

// Judges the appearance by the text colour, not by the window colour, which this method itself
// overwrites.
void KMDAudioNotesRecordController::applyPanelColour()
{
    // Dark grey 0.196 in a dark appearance, white otherwise.
    const QColor base = QWidget::palette().color(QPalette::WindowText).lightnessF() > 0.5
                            ? QColor::fromRgbF(0.196f, 0.196f, 0.196f, 1.0f)
                            : QColor(Qt::white);
    // setPalette() triggers another palette change event and so leads back here through
    // changeEvent(). Returning once the colour is in place ends that cycle.
    if (palette().color(QPalette::Window) == base && autoFillBackground())
        return;
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, base);
    setPalette(p);
}

void KMDAudioNotesRecordController::updateRecordAvailability()
{
    if (m_voiceNoteURL && !m_recorder) {
        m_recordButton->setEnabled(false);
        return;
    }
    const bool input = m_kit && m_kit->hasAudioInput();
    // While recording, the button stays enabled even if the microphone has gone, since it is also
    // the way to stop.
    m_recordButton->setEnabled(input || m_recorder);
    m_recordButton->setToolTip(KMLocalizedString(input ? QStringLiteral("VoiceNoteRecord") : QStringLiteral("VoiceNoteNoMicrophone")));
}

// One button starts and stops. A click during a recording asks the recorder to close, and the rest
// follows in recordingClosed().
void KMDAudioNotesRecordController::recordButtonClicked()
{
    if (m_player)
        m_player->pause();
    if (m_recorder) {
        if (!m_closing) {
            m_closing = true;
            QPointer<KMDAudioNotesRecordController> self(this);
            // The close is queued, so it runs after the click has been handled. By then the
            // recorder may have failed and been released, or the panel may be gone, so both are
            // tested again.
            QMetaObject::invokeMethod(this, [self] {
                if (self && self->m_recorder)
                    self->m_recorder->close();
            }, Qt::QueuedConnection);
        }
    } else if (!m_voiceNoteURL && m_kit && m_kit->hasAudioInput()) {
        startRecording();
    } else {
        updateRecordAvailability();
    }
    // The click has already toggled the checkable button. This sets it back to the truth: checked
    // as long as a recorder exists, including while it closes.
    m_recordButton->setChecked(m_recorder != nullptr);
}

void KMDAudioNotesRecordController::startRecording()
{
    m_plot->show();
    m_plot->setOptimizedForRealtime(false);
    // The plot may still show an earlier waveform, and a rolling plot would append the new peaks
    // to it.
    m_plot->clear();
    m_plot->setPlotType(AudioPlotView::PlotType::Rolling);
    m_timeField->setText(formattedTime(0));
    m_timeField->show();
    m_voiceNoteURL = temporaryFilePathWithExtension(QStringLiteral("mp4"));
    m_closing = false;
    m_recorder = m_kit->makeRecorder();
    IFileRecorder *r = m_recorder.get();
    connect(r, &IFileRecorder::samplesAvailable, this,
            [this](const QVector<float> &samples) { m_plot->updateBuffer(samples, kSamplesPerPeak); });
    connect(r, &IFileRecorder::currentTimeUpdated, this, [this](qint64 ms) { m_timeField->setText(formattedTime(ms)); });
    connect(r, &IFileRecorder::fileClosed, this, [this](const QString &path) { recordingClosed(path); });
    connect(r, &IFileRecorder::failed, this, [this](const QString &message) { recordingFailed(message); });
    // The recorder starts after all connections are made, so a failure or samples reported at once
    // are not missed.
    r->start(*m_voiceNoteURL);
}

void KMDAudioNotesRecordController::recordingClosed(const QString &path)
{
    // The recorder reports from inside its own signal: it goes once that returns.
    m_recorder->disconnect(this);
    // Giving up ownership makes m_recorder null right away, so state() no longer reports a
    // recording, while the object itself lives until control returns to the event loop.
    m_recorder.release()->deleteLater();
    m_closing = false;
    // An empty path from the recorder leaves the one chosen in startRecording() in place.
    if (!path.isEmpty())
        m_voiceNoteURL = path;
    m_recordButton->setEnabled(false);
    m_duration = audioDuration(*m_voiceNoteURL);
    const QFileInfo info(*m_voiceNoteURL);
    m_fileSize = info.exists() ? quint64(info.size()) : 0;
    m_dirty = true;
    m_recordButton->setChecked(false);
    m_playButton->show();
    m_playButton->setEnabled(true);
    m_timeField->hide();
    drawWholeWaveform();
    // The signal comes last, so listeners find the path, duration, size and changed flag already
    // set.
    emit recordingEnded();
}

// Returns the panel to its empty state: the partial file is deleted and the path cleared, which
// lets the record button start a new attempt if there is an input.
void KMDAudioNotesRecordController::recordingFailed(const QString &message)
{
    m_recorder->disconnect(this);
    m_recorder.release()->deleteLater();
    m_closing = false;
    if (m_voiceNoteURL && QFile::exists(*m_voiceNoteURL))
        QFile::remove(*m_voiceNoteURL);
    m_voiceNoteURL.reset();
    m_recordButton->setChecked(false);
    m_plot->clear();
    m_timeField->hide();
    updateRecordAvailability();
    // This must follow updateRecordAvailability(), which sets a tooltip of its own and would
    // replace the error message.
    m_recordButton->setToolTip(KMLocalizedString(QStringLiteral("VoiceNoteRecordingFailed")) + QLatin1Char('\n') + message);
}

void KMDAudioNotesRecordController::playButtonClicked()
{
    if (!m_voiceNoteURL) {
        m_playButton->setEnabled(false);
        return;
    }
    IFilePlayer *p = player();
    if (!p)
        return;
    // A second press pauses. The button takes its checked state from the player, not from the
    // click that toggled it.
    if (p->isPlaying()) {
        p->pause();
        m_paused = true;
        m_playButton->setChecked(p->isPlaying());
        return;
    }
    m_plot->show();
    m_plot->setOptimizedForRealtime(false);
    m_plot->clear();
    m_plot->setPlotType(AudioPlotView::PlotType::Rolling);
    m_timeField->setText(formattedTime(0));
    m_timeField->show();
    // A press after a pause comes through here as well: plot, time label and drawn position start
    // again from zero, ready for the slices added on position updates.
    m_playDrawnMs = 0;
    m_paused = false;
    p->setFile(*m_voiceNoteURL);
    p->play();
    m_playButton->setChecked(p->isPlaying());
}

void KMDAudioNotesRecordController::playStateChanged(bool playing)
{
    m_playButton->setChecked(playing);
    // Whenever playback stops, by pause or at the end, the scrolled part gives way to the complete
    // waveform.
    if (!playing)
        drawWholeWaveform();
}

// Asks the kit for the waveform and takes the result in a callback, which may find the panel in a
// different state than at the request.
void KMDAudioNotesRecordController::drawWholeWaveform()
{
    m_plot->setPlotType(AudioPlotView::PlotType::Buffer);
    // The file loaded in the player takes precedence over the panel's own path.
    const QString file = m_player && !m_player->file().isEmpty() ? m_player->file() : m_voiceNoteURL.value_or(QString());
    if (file.isEmpty() || !m_kit)
        return;
    QPointer<KMDAudioNotesRecordController> self(this);
    m_kit->waveform(file, kWaveformPoints, this, [self](const Waveform &w) {
        if (!self || !w.isValid())
            return;
        self->m_playWaveform = w.points;
        // If playback or a recording has switched the plot to Rolling in the meantime, drawing the
        // result would push the whole waveform into the moving plot. The points are kept in either
        // case, because playback takes its slices from them.
        if (self->m_plot->plotType() == AudioPlotView::PlotType::Buffer)
            self->m_plot->updateBuffer(w.points);
    });
}
