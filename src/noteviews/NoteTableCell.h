// The cell of one note in the focus list, as a painter over its row: the icon character, the
// title, the date line, the project's title and image, and the alarm and flag strip. Every row is
// 46 high. noteCellPresentation() derives colours, font sizes and visibility from the row and the
// list's style; paint() draws a presentation. A voice note has a play button on the left; while it
// plays, its waveform and a scrubber cover the labels. Main thread.
#pragma once

#include "calendarviews/EventIconView.h"
#include "calendarviews/ItemCellText.h"
#include "calendarviews/StyledText.h"
#include "focus/IFocusRowRenderer.h"
#include "notes/NoteRow.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QVector>

#include <memory>
#include <optional>

namespace km::audio {
class AudioKit;
class IFilePlayer;
} // namespace km::audio

struct NoteCellStyle {
    qint64 colorStyle = 1; // 0 no colour, 1 coloured title, 2 coloured row
    qint64 backgroundStyle = 0; // 1: the emphasized style of a selected row
    qint64 fontSizeSetting = 5; // "KMFontSize"
    bool darkAppearance = false;
};

struct NoteCellPresentation {
    double titleFontSize = 13, otherLabelFontSize = 11;
    QColor titleColor;
    QColor labelColor;
    bool showIcon = true;
    int iconToTitleSpacing = 5;
    bool showProject = false;
    double projectImageAlpha = 0.4;
    bool recolored = false;
    QImage projectImage; // etched white when recoloured; null without one
    km::StyledText dateText;
    std::optional<QColor> dateColor; // over the whole date text
    EventIconView strip;
};

class NoteTableCell {
public:
    static constexpr int kHeight = 46;
    static int heightForNote(const NoteRow *note, double maxWidth, bool narrow);

    static double titleFontSize(qint64 fontSizeSetting);
    static double otherLabelFontSize(qint64 fontSizeSetting);
    // row may be null (a cell without a row).
    static QColor titleColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style);
    static QColor labelColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style);
    static bool recolors(const NoteRow *row, const NoteCellStyle &style);
    static NoteCellPresentation noteCellPresentation(NoteRow &row, const NoteCellStyle &style);
    static void paint(QPainter *painter, const QRect &cell, const NoteRow &row, const NoteCellPresentation &p);
    // Where paint() puts the title; the summary popover points at it.
    static QRectF titleRect(const QRect &cell, const NoteRow &row, const NoteCellPresentation &p);
    // The texts paint() draws and where: "icon", "title", "date", "project". The row's height is
    // fixed, so each is one line cut at its end.
    static CellTexts textLayout(const QRect &cell, const NoteRow &row, const NoteCellPresentation &p);
};

// The focus list's "NoteRowCell". One prototype serves the list, so one note plays at a time: a
// press on a voice note's play button plays it (or pauses it when it plays), hiding the labels
// under its waveform and a scrubber that follows the playback unless dragged. Playback stops at the
// end of the file, when another player takes another file, and when the list is reloaded.
class NoteRowCellRenderer : public QObject, public IFocusRowRenderer {
public:
    static constexpr int kPlayButtonWidth = 32;
    static constexpr int kWaveformPoints = 1024;

    // kit: the shared kit when null; without one voice notes have no play button.
    explicit NoteRowCellRenderer(km::audio::AudioKit *kit = nullptr);
    ~NoteRowCellRenderer() override;

    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;
    // A voice note's labels sit right of its play button; none while its waveform shows.
    CellTexts textLayout(const KMDFocusItem &item, const QRect &cell, const QPalette &palette,
                         const FocusRowStyle &style) override;
    // Edge 2 (maximum x); voice notes have no summary.
    bool showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                     const FocusRowStyle &style, KMDSummaryViewDelegate &delegate) override;
    bool mousePress(const KMDFocusItem &item, const QPointF &point, const QRect &cell, const FocusRowStyle &style) override;
    bool mouseRelease(const KMDFocusItem &item, const QPointF &point, const QRect &cell, const FocusRowStyle &style) override;
    void mouseMove(const KMDFocusItem &item, const QPointF &point, const QRect &cell) override;
    // A reload stops the playback and pauses the player.
    void forgetRows() override;

    // In the cell's own coordinates (its top left at 0, 0).
    static QRect playButtonRect(const QSize &cell);
    static QRect playbackRect(const QSize &cell);

    // The note whose waveform and scrubber are shown.
    std::optional<AlmanderID> shownNote() const;
    bool isPlaying(const NoteRow &row) const;
    bool isScrubbing() const { return m_scrubbing; }
    const QVector<float> &waveform() const { return m_waveform; }
    // Milliseconds: where the scrubber stands, and the file's length.
    qint64 scrubberPosition() const { return m_position; }
    km::audio::IFilePlayer *player() const { return m_player.get(); }

private:
    void togglePlayback(const NoteRow &row);
    // Removes waveform and scrubber; does not pause.
    void stop();
    std::optional<QString> voiceNoteURL(const NoteRow &row);
    km::audio::IFilePlayer *ensurePlayer();
    void seekTo(double x, const QSize &cell);
    qint64 fileLength() const;

    km::audio::AudioKit *m_kit;
    std::unique_ptr<km::audio::IFilePlayer> m_player;
    std::optional<AlmanderID> m_shown;
    QString m_voiceNoteURL;
    QVector<float> m_waveform;
    qint64 m_position = 0;
    qint64 m_waveformLength = 0;
    bool m_scrubbing = false;
    bool m_observing = false;
};
