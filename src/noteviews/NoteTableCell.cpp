/*
 * Lays out and paints a note's two-line list cell, and plays voice notes inside it. A row and a
 * style are first reduced to a NoteCellPresentation; textLayout turns that into positioned texts,
 * and paint draws those same texts. The renderer sends focus items down this path, but gives a
 * voice note a play button at the left and, once started, a waveform with a playhead in place of
 * its texts. One player serves all the rows: the shown note, its file, waveform and position are
 * shared state that stop() clears, and the position, waveform and start callbacks compare their
 * file with the current one.
 */
#include "noteviews/NoteTableCell.h"

#include "calendarviews/ItemCellText.h"
#include "focus/KMDNoteFocusItem.h"
#include "model/KMCalNote.h"
#include "noteviews/AudioPlotView.h"
#include "noteviews/KMDAudioNotesRecordController.h"
#include "platform/audio/AudioKit.h"
#include "platform/base/Log.h"
#include "store/KMCalCalendarStore.h"
#include "settings/Color.h"
#include "taskviews/TaskTableCell.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPointer>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace km::cells;

namespace {

QColor white(float w) { return QColor::fromRgbF(w, w, w, 1.0f); }

} // namespace

int NoteTableCell::heightForNote(const NoteRow *, double, bool) { return kHeight; }

// Both font sizes take the same adjustment, so the difference between title and second line stays
// the same at every setting.
double NoteTableCell::titleFontSize(qint64 setting)
{
    return kSystemFontSize + fontSizeAdjustment(setting, -3, -2, 2, 4);
}

double NoteTableCell::otherLabelFontSize(qint64 setting)
{
    return kSmallSystemFontSize + fontSizeAdjustment(setting, -3, -2, 2, 4);
}

// The tests run in order of precedence: selection, then colour style 2, then style 1, then plain
// black. A null row is accepted and counts as a white title colour under style 2.
QColor NoteTableCell::titleColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style)
{
    // noteStyle() sets backgroundStyle 1 for a row that is both selected and emphasized; it
    // overrides the row's own colour.
    if (style.backgroundStyle == 1)
        return QColor(Qt::white); // selected control text
    if (style.colorStyle == 2)
        return contrastingTextColor(row ? std::optional<km::Color>(row->titleColor()) : km::Color::whiteColor()).toQColor();
    if (style.colorStyle == 1) {
        if (!row)
            return QColor(Qt::black);
        // A luminance of 0 means a black title colour. On a dark list it becomes white outright
        // and skips the readability adjustment below.
        if (luminanceOfColor(row->titleColor()) == 0 && style.darkAppearance)
            return QColor(Qt::white); // the label colour of the dark appearance
        return readableTextColor(row->titleColor().toQColor(), listBackgroundColor(style.darkAppearance));
    }
    return QColor(Qt::black);
}

// Mid grey (0.42) is for ordinary rows, darker grey (0.3) for style 2 with a light row colour, and
// light grey (0.8) for the selection or a darker row colour. A null row under style 2 gets 0.8.
QColor NoteTableCell::labelColorConsideringColorStyle(const NoteRow *row, const NoteCellStyle &style)
{
    if (style.colorStyle != 2 && style.backgroundStyle != 1)
        return white(0.42f);
    if (row && isLightColor(row->titleColor()) && style.backgroundStyle != 1)
        return white(0.3f);
    return white(0.8f);
}

// True in exactly the cases where labelColorConsideringColorStyle() returns the 0.8 grey. Keep the
// two conditions in step, or the labels and the tinted image and date would follow different
// rules.
bool NoteTableCell::recolors(const NoteRow *row, const NoteCellStyle &style)
{
    return style.backgroundStyle == 1 || (style.colorStyle == 2 && !(row && isLightColor(row->titleColor())));
}

// Takes the row non-const because reading its date text can change it; callers that hold a const
// row pass a copy.
NoteCellPresentation NoteTableCell::noteCellPresentation(NoteRow &row, const NoteCellStyle &style)
{
    NoteCellPresentation p;
    p.titleFontSize = titleFontSize(style.fontSizeSetting);
    p.otherLabelFontSize = otherLabelFontSize(style.fontSizeSetting);
    p.titleColor = titleColorConsideringColorStyle(&row, style);
    p.labelColor = labelColorConsideringColorStyle(&row, style);
    p.recolored = recolors(&row, style);
    // A present but empty icon closes the gap; an absent one keeps the label.
    p.showIcon = row.icon.isNull() || !row.icon.isEmpty();
    p.iconToTitleSpacing = p.showIcon ? 5 : 0;
    p.showProject = !row.projectObjectID.isNull();
    // The image stays null when the project has no image data; the project's title can still be
    // shown without it.
    if (p.showProject && !row.projectImageRepresentation.isEmpty())
        p.projectImage = TaskTableCell::tintedImage(row.projectImageRepresentation, p.recolored);
    p.dateText = row.startDueDateString();
    // Set only for recoloured rows. When set, it overrides the colour carried by the date text
    // itself in textLayout().
    if (p.recolored)
        p.dateColor = white(0.9f);
    p.strip.setHasAlarm(row.hasAlarm);
    p.strip.setIsFlagged(row.flagged);
    p.strip.setIconAlpha(style.backgroundStyle == 1 ? 0.8 : 0.45);
    p.strip.setTint(style.backgroundStyle == 1 ? QColor(Qt::white) : QColor(Qt::darkGray));
    return p;
}

namespace {
constexpr int kTextLeft = 6;

// QRect::right() is the last pixel inside the cell, one less than left plus width. In a cell from
// 0 to 299, a strip 30 wide starts at 299 - 4 - 30 = 265.
QRect stripRectOf(const QRect &cell, const NoteCellPresentation &p)
{
    const QSize size = p.strip.intrinsicContentSize();
    return QRect(cell.right() - 4 - size.width(), cell.top() + 6, size.width(), size.height());
}
} // namespace

// The title takes what the icon and the strip leave. In a cell 300 wide at 0, an icon measuring
// 15.2 is rounded up to 16, so the title starts at 6 + 16 + 5 = 27; with a strip starting at 265
// it ends at 257, which makes it 230 wide. In a very narrow cell the width stops at 1 and never
// turns negative.
QRectF NoteTableCell::titleRect(const QRect &cell, const NoteRow &row, const NoteCellPresentation &p)
{
    const QFontMetricsF metrics(cellFont(p.titleFontSize));
    double x = cell.left() + kTextLeft;
    if (p.showIcon && !row.icon.isEmpty())
        x += std::ceil(metrics.horizontalAdvance(row.icon)) + p.iconToTitleSpacing;
    const QRect strip = stripRectOf(cell, p);
    // The title may reach the strip's left edge less 8.
    const double right = (strip.width() > 0 ? strip.left() : cell.right()) - 8;
    return QRectF(x, cell.top() + 5, std::max(1.0, right - x), metrics.height());
}

// The names given to the texts matter: paint() finds the project text by its name to place the
// image. An empty date is left out, and the project then starts at the left edge.
CellTexts NoteTableCell::textLayout(const QRect &cell, const NoteRow &row, const NoteCellPresentation &p)
{
    CellTexts texts;
    const QFont titleFont = cellFont(p.titleFontSize), otherFont = cellFont(p.otherLabelFontSize);
    const QFontMetricsF otherMetrics(otherFont);
    const QRectF title = titleRect(cell, row, p);
    // The icon's width is worked back from the title's left edge, so this condition and spacing
    // must match those in titleRect().
    if (p.showIcon && !row.icon.isEmpty())
        texts << CellText{QStringLiteral("icon"), row.icon, titleFont,
                          QRectF(cell.left() + kTextLeft, title.top(), title.left() - p.iconToTitleSpacing - cell.left() - kTextLeft,
                                 title.height()),
                          Qt::AlignLeft | Qt::AlignTop, false, false, p.titleColor};
    texts << CellText{QStringLiteral("title"), row.title, titleFont, title, Qt::AlignLeft | Qt::AlignTop, true, false,
                      p.titleColor};

    // Second line: the date text, then the project's image and title.
    const double y = title.bottom() + 2;
    double x = cell.left() + kTextLeft;
    const double right = cell.left() + cell.width() - 4;
    if (!p.dateText.isEmpty()) {
        // Order of choice: the presentation's date colour, then the colour of the text's first
        // run, then the label colour. The whole date is drawn in one colour, so later runs'
        // colours are not used.
        QColor color = p.labelColor;
        if (p.dateColor)
            color = *p.dateColor;
        else if (!p.dateText.runs().isEmpty() && p.dateText.runs().first().color)
            color = p.dateText.runs().first().color->toQColor();
        CellText date{QStringLiteral("date"), p.dateText.string(), otherFont, QRectF(x, y, right - x, otherMetrics.height()),
                      Qt::AlignLeft | Qt::AlignTop, true, false, color};
        // Measures the text as shown, so the project follows directly after it. A date 57.3 wide
        // moves x from 6 to 6 + 58 + 8 = 72.
        x += std::ceil(otherMetrics.horizontalAdvance(date.shown())) + 8;
        texts << date;
    }
    // The project's title follows its image; without room for the image neither shows.
    const bool imageFits = p.projectImage.isNull() || x + TaskTableCell::kImageSide <= right;
    if (p.showProject && x < right && imageFits) {
        if (!p.projectImage.isNull())
            x += TaskTableCell::kImageSide + 2;
        // The image may have used up the remaining width. No project text is added then, and
        // paint() draws the image only along with that text.
        if (x < right)
            texts << CellText{QStringLiteral("project"), row.projectTitle, otherFont,
                              QRectF(x, y, right - x, otherMetrics.height()), Qt::AlignLeft | Qt::AlignTop, true, false,
                              p.labelColor};
    }
    return texts;
}

// The project image is not part of the layout; it is placed back from the project text by the side
// plus 2 that textLayout() added. The inner save and restore keep its opacity from reaching later
// drawing.
void NoteTableCell::paint(QPainter *painter, const QRect &cell, const NoteRow &row, const NoteCellPresentation &p)
{
    painter->save();
    p.strip.paint(painter, stripRectOf(cell, p));
    for (const CellText &text : textLayout(cell, row, p)) {
        text.paint(painter);
        if (text.name == QLatin1String("project") && !p.projectImage.isNull()) {
            const int side = TaskTableCell::kImageSide;
            painter->save();
            painter->setOpacity(painter->opacity() * p.projectImageAlpha);
            painter->drawImage(QRectF(text.rect.left() - side - 2, text.rect.top() + (text.rect.height() - side) / 2, side, side),
                               p.projectImage);
            painter->restore();
        }
    }
    painter->restore();
}

// ---- the focus list's renderer ----

namespace {

// The pointer form of any_cast returns null for an item holding another type instead of throwing,
// so callers must test the result. The pointer refers into the item and is valid only as long as
// the item's object is.
const NoteRow *noteRowOf(const KMDFocusItem &item)
{
    return std::any_cast<NoteRow>(&item.representedObject());
}

// A selected row without emphasis keeps its normal colours. The appearance counts as dark when the
// palette's window colour is below half lightness.
NoteCellStyle noteStyle(const FocusRowStyle &style, const QPalette &palette)
{
    NoteCellStyle s;
    s.colorStyle = style.colorStyle;
    s.backgroundStyle = style.selected && style.emphasized ? 1 : 0;
    s.fontSizeSetting = fontSizeSetting();
    s.darkAppearance = palette.color(QPalette::Window).lightnessF() < 0.5;
    return s;
}

} // namespace

NoteRowCellRenderer::NoteRowCellRenderer(km::audio::AudioKit *kit)
    : m_kit(kit ? kit : km::audio::AudioKit::shared())
{
}

// Members are destroyed before the QObject base drops its connections. Without this, a signal sent
// while the player is torn down could run a lambda on a partly destroyed renderer.
NoteRowCellRenderer::~NoteRowCellRenderer()
{
    if (m_player)
        m_player->disconnect(this);
}

int NoteRowCellRenderer::measure(const KMDFocusItem &item, int width, bool narrow)
{
    return NoteTableCell::heightForNote(noteRowOf(item), width, narrow);
}

// This rectangle and playbackRect() are relative to the cell's own corner. paint() translates the
// painter to match, and the mouse methods test their points against them directly, so those points
// must be cell-relative too.
QRect NoteRowCellRenderer::playButtonRect(const QSize &cell)
{
    return QRect(0, 0, kPlayButtonWidth, cell.height());
}

QRect NoteRowCellRenderer::playbackRect(const QSize &cell)
{
    // 5 after the play button, to the cell's right, top and bottom.
    return QRect(kPlayButtonWidth + 5, 0, std::max(1, cell.width() - kPlayButtonWidth - 5), cell.height());
}

std::optional<AlmanderID> NoteRowCellRenderer::shownNote() const { return m_shown; }

// Needs the shown note and its file as well as a running player, so it turns false as soon as
// stop() has run, even if the player has not been paused yet.
bool NoteRowCellRenderer::isPlaying(const NoteRow &row) const
{
    return m_player && m_player->isPlaying() && m_shown && m_shown->isEqual(row.almanderID) &&
           m_player->file() == m_voiceNoteURL;
}

// The waveform's length stands in until the player reports a duration. A result of 0 means the
// length is not known yet; the playhead then stays at the start and seeking does nothing.
qint64 NoteRowCellRenderer::fileLength() const
{
    if (m_player && m_player->duration() > 0)
        return m_player->duration();
    return m_waveformLength;
}

void NoteRowCellRenderer::paint(QPainter *painter, const QRect &rect, const QPalette &palette,
                                const KMDFocusItem &item, const FocusRowStyle &style)
{
    const NoteRow *row = noteRowOf(item);
    if (!row)
        return;
    NoteRow copy = *row; // the date text is built on first read
    const NoteCellPresentation p = NoteTableCell::noteCellPresentation(copy, noteStyle(style, palette));
    // Without an audio kit a voice note is drawn as an ordinary note, with no play button;
    // textLayout() and mousePress() make the same test.
    if (!row->isVoiceNote || !m_kit) {
        NoteTableCell::paint(painter, rect, copy, p);
        return;
    }
    painter->save();
    painter->translate(rect.topLeft());
    const QSize size = rect.size();
    // The play button: a triangle, or two bars while this note plays.
    const QRect button = playButtonRect(size).adjusted(8, 13, -4, -13);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(p.recolored ? QColor(Qt::white) : QColor(Qt::darkGray));
    if (isPlaying(*row)) {
        const int bar = std::max(2, button.width() / 3);
        painter->drawRect(QRect(button.left(), button.top(), bar, button.height()));
        // The + 1 is needed because right() is inclusive: a button from 8 to 25 is 18 wide, its
        // bars are 6 wide, and the second covers 20 to 25.
        painter->drawRect(QRect(button.right() - bar + 1, button.top(), bar, button.height()));
    } else {
        QPainterPath triangle;
        triangle.moveTo(button.topLeft());
        triangle.lineTo(button.right(), button.center().y());
        triangle.lineTo(button.bottomLeft());
        triangle.closeSubpath();
        painter->drawPath(triangle);
    }
    if (m_shown && m_shown->isEqual(row->almanderID)) {
        const QRect plot = playbackRect(size);
        AudioPlotView::paintPlot(painter, plot, m_waveform, QColor::fromRgbF(0.816f, 0.349f, 0.255f, 1.0f), true, true,
                                 2.5f);
        // The scrubber's playhead: 2 wide, dark grey; no bar.
        const qint64 length = fileLength();
        // Position 15000 of 60000 gives 0.25, so the playhead stands 50 into a plot 200 wide. An
        // unknown length gives 0 and avoids dividing by zero.
        const double fraction = length > 0 ? std::clamp(double(m_position) / double(length), 0.0, 1.0) : 0.0;
        const double x = plot.left() + fraction * plot.width();
        painter->fillRect(QRectF(x - 1, plot.top(), 2, plot.height()), QColor(Qt::darkGray));
        painter->restore();
        return;
    }
    // The translation must be undone first, because the cell below is painted with the
    // untranslated rect.
    painter->restore();
    NoteTableCell::paint(painter, rect.adjusted(kPlayButtonWidth, 0, 0, 0), copy, p);
}

// Mirrors the branches of paint(), so the texts reported are those drawn: none for the shown voice
// note, and shifted past the play button for the others. A change to one must be made in both.
CellTexts NoteRowCellRenderer::textLayout(const KMDFocusItem &item, const QRect &cell, const QPalette &palette,
                                          const FocusRowStyle &style)
{
    const NoteRow *row = noteRowOf(item);
    if (!row)
        return {};
    NoteRow copy = *row;
    const NoteCellPresentation p = NoteTableCell::noteCellPresentation(copy, noteStyle(style, palette));
    if (!row->isVoiceNote || !m_kit)
        return NoteTableCell::textLayout(cell, copy, p);
    if (m_shown && m_shown->isEqual(row->almanderID))
        return {};
    return NoteTableCell::textLayout(cell.adjusted(kPlayButtonWidth, 0, 0, 0), copy, p);
}

// Creates the player on first use and connects it once; later calls return the same one. Returns
// null without a kit.
km::audio::IFilePlayer *NoteRowCellRenderer::ensurePlayer()
{
    if (m_player || !m_kit)
        return m_player.get();
    m_player = m_kit->makePlayer();
    km::audio::IFilePlayer *player = m_player.get();
    connect(player, &km::audio::IFilePlayer::positionUpdated, this, [this](qint64 position, const QString &file) {
        // An update for a file other than the chosen one clears the shown note. While the user
        // scrubs, the player's position is ignored so that it doesn't pull the playhead away from
        // the pointer.
        if (file != m_voiceNoteURL) {
            stop();
        } else if (!m_scrubbing) {
            m_position = position;
        }
        requestRepaint();
    });
    connect(player, &km::audio::IFilePlayer::reachedEndOfFile, this, [this](const QString &) {
        stop();
        requestRepaint();
    });
    connect(player, &km::audio::IFilePlayer::playStateChanged, this, [this](bool) { requestRepaint(); });
    return player;
}

std::optional<QString> NoteRowCellRenderer::voiceNoteURL(const NoteRow &row)
{
    // The cast gives null both for a missing object and for one that is not a note, so these cases
    // and a note without a voice file all end in the log line below.
    auto *note = dynamic_cast<KMCalNote *>(
        KMCalCalendarStore::defaultCalendarStore()->objectWithID(row.almanderID.managedObjectID()));
    if (note)
        if (std::optional<QString> file = KMDAudioNotesRecordController::voiceNoteFile(note))
            return file;
    KM_LOG_ERROR(QStringLiteral("Could not load voice note: ") + row.title);
    return std::nullopt;
}

// Clears the shared state only. The player is neither paused nor is a repaint requested, so
// callers do that themselves. m_observing stays set because its connection remains in place.
void NoteRowCellRenderer::stop()
{
    m_shown.reset();
    m_voiceNoteURL.clear();
    m_waveform.clear();
    m_waveformLength = 0;
    m_position = 0;
    m_scrubbing = false;
}

void NoteRowCellRenderer::togglePlayback(const NoteRow &row)
{
    // Must be read before stop(), which clears the note and file that isPlaying() compares. If
    // true, the player is known to exist, so pausing it needs no test.
    const bool playingThis = isPlaying(row);
    stop();
    if (playingThis) {
        m_player->pause();
        return;
    }
    const std::optional<QString> url = voiceNoteURL(row);
    km::audio::IFilePlayer *player = ensurePlayer();
    if (!url || !player)
        return;
    if (player->isPlaying())
        player->pause();
    // The note and file are set before the player gets the file, so a position update for the new
    // file is recognised as current.
    m_shown = row.almanderID;
    m_voiceNoteURL = *url;
    player->setFile(*url);
    if (!m_observing) {
        // Another player taking another file stops this one.
        m_observing = true;
        connect(&km::audio::PlayerNotices::instance(), &km::audio::PlayerNotices::audioFileChanged, this,
                [this](km::audio::IFilePlayer *other, const QString &file) {
                    // Only another player taking a different file ends this playback; the same
                    // file opened elsewhere leaves it running.
                    if (other == m_player.get() || !m_shown || file == m_voiceNoteURL)
                        return;
                    QPointer<NoteRowCellRenderer> self(this);
                    QMetaObject::invokeMethod(this, [self] {
                        if (!self)
                            return;
                        self->stop();
                        if (self->m_player)
                            self->m_player->pause();
                        self->requestRepaint();
                    }, Qt::QueuedConnection);
                });
    }
    const QString file = *url;
    // The waveform can arrive after the user has moved on. If note A is started and then B, A's
    // points no longer match the current file and are dropped.
    m_kit->waveform(file, kWaveformPoints, this, [this, file](const km::audio::Waveform &w) {
        if (file != m_voiceNoteURL)
            return;
        m_waveform = w.points;
        m_waveformLength = w.durationMs;
        requestRepaint();
    });
    QPointer<NoteRowCellRenderer> self(this);
    // Playback starts from the event loop, not within this call. If the note is toggled off before
    // then, the file has been cleared and the start is dropped.
    QMetaObject::invokeMethod(this, [self, file] {
        if (!self || !self->m_player || self->m_voiceNoteURL != file)
            return;
        self->m_player->seek(0);
        self->m_player->play();
    }, Qt::QueuedConnection);
    requestRepaint();
}

// The inverse of the playhead calculation in paint(): 50 into a plot 200 wide is 0.25, or 15000 of
// 60000. Clamping lets a drag run past either end. The position is stored here at once because the
// player's updates are ignored during scrubbing.
void NoteRowCellRenderer::seekTo(double x, const QSize &cell)
{
    const QRect plot = playbackRect(cell);
    const qint64 length = fileLength();
    if (!m_player || length <= 0)
        return;
    const double fraction = std::clamp((x - plot.left()) / std::max(1, plot.width()), 0.0, 1.0);
    m_position = qint64(fraction * double(length));
    m_player->seek(m_position);
    requestRepaint();
}

// Returns true when the press was used for playback. The plot reacts only on the note being shown;
// presses on the text of other voice notes return false.
bool NoteRowCellRenderer::mousePress(const KMDFocusItem &item, const QPointF &point, const QRect &cell,
                                     const FocusRowStyle &)
{
    const NoteRow *row = noteRowOf(item);
    if (!row || !row->isVoiceNote || !m_kit)
        return false;
    if (playButtonRect(cell.size()).contains(point.toPoint())) {
        togglePlayback(*row);
        return true;
    }
    if (m_shown && m_shown->isEqual(row->almanderID) && playbackRect(cell.size()).contains(point.toPoint())) {
        m_scrubbing = true;
        seekTo(point.x(), cell.size());
        return true;
    }
    return false;
}

void NoteRowCellRenderer::mouseMove(const KMDFocusItem &item, const QPointF &point, const QRect &cell)
{
    const NoteRow *row = noteRowOf(item);
    if (m_scrubbing && row && m_shown && m_shown->isEqual(row->almanderID))
        seekTo(point.x(), cell.size());
}

bool NoteRowCellRenderer::mouseRelease(const KMDFocusItem &item, const QPointF &point, const QRect &cell,
                                       const FocusRowStyle &)
{
    if (!m_scrubbing)
        return false;
    // The last point is applied before the flag is cleared, since mouseMove() does nothing once
    // scrubbing has ended.
    mouseMove(item, point, cell);
    m_scrubbing = false;
    return true;
}

void NoteRowCellRenderer::forgetRows()
{
    // The rows were made again: the playback stops with them.
    if (!m_shown)
        return;
    // Clearing the file also cancels a start still queued by togglePlayback().
    stop();
    if (m_player)
        m_player->pause();
    requestRepaint();
}

bool NoteRowCellRenderer::showQuickLookSummaryPoppver(const KMDFocusItem &item, const QRect &cell, QWidget *view,
                                                      const FocusRowStyle &style, KMDSummaryViewDelegate &delegate)
{
    const NoteRow *row = noteRowOf(item);
    if (!row || !view)
        return false;
    if (row->isVoiceNote)
        return true; // the note's own summary is none
    NoteRow copy = *row;
    const NoteCellPresentation p = NoteTableCell::noteCellPresentation(copy, noteStyle(style, view->palette()));
    // The summary is anchored to the title, not the whole cell; toAlignedRect() rounds outwards so
    // that the title is fully covered.
    delegate.showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(
        row->almanderID, NoteTableCell::titleRect(cell, *row, p).toAlignedRect(), view, 2);
    return true;
}
