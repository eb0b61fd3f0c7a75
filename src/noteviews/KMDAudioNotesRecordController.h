// The voice note panel of the note window: records one recording from the microphone into a
// temporary "mp4" file (live rolling waveform and time), then plays and pauses it (whole waveform
// when not playing). The note window reads voiceNoteURL, duration, fileSize and dirty when it
// saves and clears dirty. Without a microphone the record button is disabled with a tooltip; a
// recording that fails is dropped with its file. Main thread: the kit reports there.
#pragma once

#include "platform/audio/AudioKit.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AudioPlotView;
class KMCalNote;
class QLabel;
class QToolButton;

class KMDAudioNotesRecordController : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Recording, Recorded, Playing, Paused };

    // kit: the shared kit when null.
    explicit KMDAudioNotesRecordController(QWidget *parent = nullptr, km::audio::AudioKit *kit = nullptr);
    ~KMDAudioNotesRecordController() override;

    std::optional<QString> voiceNoteURL() const { return m_voiceNoteURL; }
    // Set by the owner for a note's existing recording; a shown panel shows it at once.
    void setVoiceNoteURL(std::optional<QString> path);
    // The owner moved the recording's file.
    void voiceNoteMoved(const QString &path) { m_voiceNoteURL = path; }
    quint64 fileSize() const { return m_fileSize; }
    qint64 duration() const { return m_duration; }
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }

    // Whole seconds, a part rounded up; 0 under a second or when unreadable.
    static qint64 audioDuration(const QString &path);

    // The file of one of the note's attachments that exists; nullopt without.
    static std::optional<QString> voiceNoteFile(const KMCalNote *note);

    State state() const;
    void recordButtonClicked();
    void playButtonClicked();

    AudioPlotView *recordPlot() const { return m_plot; }
    QLabel *timerTextField() const { return m_timeField; }
    QToolButton *recordButton() const { return m_recordButton; }
    QToolButton *playButton() const { return m_playButton; }

signals:
    // A recording ended (dirty became true).
    void recordingEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    km::audio::IFilePlayer *player();
    void viewWillAppear();
    void startRecording();
    void recordingClosed(const QString &path);
    void recordingFailed(const QString &message);
    void drawWholeWaveform();
    void playStateChanged(bool playing);
    void updateRecordAvailability();
    void applyPanelColour();
    static QString formattedTime(qint64 milliseconds);

    km::audio::AudioKit *m_kit;
    AudioPlotView *m_plot;
    QLabel *m_timeField;
    QToolButton *m_recordButton;
    QToolButton *m_playButton;
    std::optional<QString> m_voiceNoteURL;
    quint64 m_fileSize = 0;
    qint64 m_duration = 0;
    bool m_dirty = false;
    std::unique_ptr<km::audio::IFilePlayer> m_player;
    std::unique_ptr<km::audio::IFileRecorder> m_recorder;
    bool m_closing = false;
    bool m_paused = false;
    // Peaks of the recording for the rolling plot while it plays.
    QVector<float> m_playWaveform;
    qint64 m_playDrawnMs = 0;
};
