// The note cell: its fixed height, the font-size setting, the colour rules, the icon gap, the
// painted labels, the summary popover and the start-up registration of "NoteRowCell".
#include "focus/KMDFocusRowRenderers.h"
#include "focus/KMDNoteFocusItem.h"
#include "model/KMCalNote.h"
#include "noteviews/NoteTableCell.h"
#include "noteviews/NoteViewServices.h"
#include "settings/Color.h"
#include "app/AppServices.h"
#include "foundation/FileManagerExpanded.h"
#include "model/KMCalAttachmentInfo.h"
#include "platform/audio/AudioServices.h"
#include "platform/audio/QtAudioKit.h"
#include "support/LoggedLines.h"
#include "support/WavFiles.h"
#include "support/StoreTest.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QPainter>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace note_table_cell_test {

namespace {

// An opaque grey with three equal channels. The tests compare colours through rgba(), which is 8
// bits a channel, so 0.8 is compared as 204.
QColor grey(float w) { return QColor::fromRgbF(w, w, w, 1.0f); }

class NoteTableCellTest : public km::test::StoreTest {
protected:
    // The renderers and the note editor are shared by the whole process, so what one test
    // registers would still be in place for the next. Both are cleared while the store still
    // exists.
    void TearDown() override
    {
        KMDFocusRowRenderers::reset();
        km::app::AppServices::shared().setNoteEditor(nullptr);
        StoreTest::TearDown();
    }
    // The colour is set on the row only, after the note is saved; the stored note never gets it.
    // Tests can therefore change the fields of the returned row freely without touching the store.
    NoteRow row(const QString &title, km::Color color = km::Color::blackColor())
    {
        auto n = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        EXPECT_TRUE(store()->saveChanges().isNull());
        NoteRow r(*n);
        r.noteColor = color;
        return r;
    }
};

TEST_F(NoteTableCellTest, EveryRowIs46HighAndFontsFollowTheSetting)
{
    NoteRow r = row(QStringLiteral("Any"));
    for (bool narrow : {false, true})
        for (double width : {0.0, 120.0, 5000.0})
            EXPECT_EQ(NoteTableCell::heightForNote(&r, width, narrow), 46);
    // A null row is valid input and gives the same height, so a list may ask for the height before
    // it has a row.
    EXPECT_EQ(NoteTableCell::heightForNote(nullptr, 10, false), 46);

    // The setting is not the size itself. Settings 5 and 7 both give a 13 point title, and in each
    // of these cases the other labels are 2 points smaller than the title.
    const struct { qint64 setting; double title, other; } cases[] = {
        {0, 10, 8}, {1, 11, 9}, {5, 13, 11}, {7, 13, 11}, {10, 15, 13}, {15, 17, 15}};
    for (const auto &c : cases) {
        EXPECT_EQ(NoteTableCell::titleFontSize(c.setting), c.title) << c.setting;
        EXPECT_EQ(NoteTableCell::otherLabelFontSize(c.setting), c.other) << c.setting;
    }
}

TEST_F(NoteTableCellTest, ColourTable)
{
    const km::Color light = km::Color::calibratedRGB(1, 1, 0.6);
    const km::Color dark = km::Color::calibratedRGB(0.1, 0.1, 0.5);
    const km::Color black = km::Color::blackColor();
    // In these cases a background of 1 is a selected row, a colour style of 1 colours the title
    // and 2 colours the row. Selection wins over both styles. On an unselected coloured row the
    // text follows the fill: the light yellow gets black text, the dark blue gets white text and
    // counts as recolored.
    const struct {
        const char *name;
        km::Color color;
        qint64 colorStyle, background;
        bool darkAppearance;
        QColor title, label;
        bool recolored;
    } cases[] = {
        {"selected", light, 1, 1, false, Qt::white, grey(0.8f), true},
        {"selected coloured row", light, 2, 1, false, Qt::white, grey(0.8f), true},
        {"coloured row, light", light, 2, 0, false, Qt::black, grey(0.3f), false},
        {"coloured row, dark", dark, 2, 0, false, Qt::white, grey(0.8f), true},
        {"coloured title", dark, 1, 0, false, dark.toQColor(), grey(0.42f), false},
        {"black title, dark appearance", black, 1, 0, true, Qt::white, grey(0.42f), false},
        {"black title, light appearance", black, 1, 0, false, Qt::black, grey(0.42f), false},
        {"no colour", dark, 0, 0, true, Qt::black, grey(0.42f), false},
        // A title colour that would not read on the list is darkened until it does.
        {"white title, light appearance", km::Color::calibratedRGB(0.99, 0.99, 0.99), 1, 0, false,
         readableTextColor(QColor::fromRgbF(0.99f, 0.99f, 0.99f), listBackgroundColor(false)), grey(0.42f), false},
    };
    for (const auto &c : cases) {
        NoteRow r = row(QStringLiteral("T"), c.color);
        NoteCellStyle style;
        style.colorStyle = c.colorStyle;
        style.backgroundStyle = c.background;
        style.darkAppearance = c.darkAppearance;
        const NoteCellPresentation p = NoteTableCell::noteCellPresentation(r, style);
        EXPECT_EQ(p.titleColor.rgba(), c.title.rgba()) << c.name;
        // Measures the contrast independently of the table. The expected value of the last case
        // comes from readableTextColor() itself, so a mistake in that function would pass the
        // comparison above but not this one.
        if (c.colorStyle == 1 && c.background == 0) {
            EXPECT_GE(contrastRatio(p.titleColor, listBackgroundColor(c.darkAppearance)), 4.5) << c.name;
        }
        EXPECT_EQ(p.labelColor.rgba(), c.label.rgba()) << c.name;
        EXPECT_EQ(p.recolored, c.recolored) << c.name;
        // The date has a colour of its own only when the cell is recolored; otherwise the optional
        // stays empty and must not be dereferenced.
        EXPECT_EQ(p.dateColor.has_value(), c.recolored) << c.name;
        if (p.dateColor) {
            EXPECT_EQ(p.dateColor->rgba(), grey(0.9f).rgba()) << c.name;
        }
        // The icon strip depends on the selection alone: 0.8 when selected and 0.45 otherwise,
        // whatever the colour style.
        EXPECT_EQ(p.strip.iconAlpha(), c.background == 1 ? 0.8 : 0.45) << c.name;
    }
    // Without a row: a coloured row is contrasted against white, a coloured title is black.
    NoteCellStyle rowStyle;
    rowStyle.colorStyle = 2;
    EXPECT_EQ(NoteTableCell::titleColorConsideringColorStyle(nullptr, rowStyle).rgba(), QColor(Qt::black).rgba());
    EXPECT_EQ(NoteTableCell::labelColorConsideringColorStyle(nullptr, rowStyle).rgba(), grey(0.8f).rgba());
    EXPECT_EQ(NoteTableCell::titleColorConsideringColorStyle(nullptr, NoteCellStyle{}).rgba(), QColor(Qt::black).rgba());
}

TEST_F(NoteTableCellTest, IconGapProjectAndStrip)
{
    NoteRow r = row(QStringLiteral("Icons"));
    // A null icon and an empty one compare equal as QStrings but mean different things here. The
    // empty string hides the icon and its gap, while a null one still shows an icon with a gap of
    // 5. Code that tests only isEmpty() would merge the two.
    const struct { QString icon; bool shown; int gap; } cases[] = {
        {QStringLiteral(""), false, 0}, {QString(), true, 5}, {QStringLiteral("🎵"), true, 5}};
    for (const auto &c : cases) {
        r.icon = c.icon;
        const NoteCellPresentation p = NoteTableCell::noteCellPresentation(r, NoteCellStyle{});
        // The message prints whether the icon is null, because the first two cases would look the
        // same if the text were printed.
        EXPECT_EQ(p.showIcon, c.shown) << c.icon.isNull();
        EXPECT_EQ(p.iconToTitleSpacing, c.gap) << c.icon.isNull();
        EXPECT_FALSE(p.showProject);
        EXPECT_EQ(p.projectImageAlpha, 0.4);
    }
    // The flags are set on the row and the presentation is built again, since the one from the
    // loop was made before they changed.
    r.hasAlarm = true;
    r.flagged = true;
    const NoteCellPresentation p = NoteTableCell::noteCellPresentation(r, NoteCellStyle{});
    EXPECT_TRUE(p.strip.hasAlarm());
    EXPECT_TRUE(p.strip.isFlagged());
}

// Keeps the arguments of the last call and a running total. The total shows that a later request
// did not reach the delegate, and the starting edge of -1 cannot pass for the expected 2.
struct RecordingDelegate : KMDSummaryViewDelegate {
    int calls = 0;
    AlmanderID id;
    int edge = -1;
    QRect rect;
    void showSummaryViewForAlmanderIDShowRelativeToRectOfViewPreferredEdge(const AlmanderID &i, const QRect &r, QWidget *,
                                                                           int e) override
    {
        ++calls;
        id = i;
        rect = r;
        edge = e;
    }
};

TEST_F(NoteTableCellTest, StartUpRegistersTheRendererWhichPaintsAndShowsSummaries)
{
    // Registration has to come before the lookup, which finds the renderer by its name.
    NoteViewServices::registerServices();
    IFocusRowRenderer &renderer = KMDFocusRowRenderers::prototype(QStringLiteral("NoteRowCell"));
    ASSERT_NE(dynamic_cast<NoteRowCellRenderer *>(&renderer), nullptr);

    KMDNoteFocusItem item;
    NoteRow r = row(QStringLiteral("Shopping list"), km::Color::calibratedRGB(0.8, 0.1, 0.1));
    item.setRepresentedObject(r);
    EXPECT_EQ(renderer.measure(item, 300, false), 46);

    // The title is painted in the note colour.
    QImage image(300, 46, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the pixels are read; an image should not be
        // examined while a painter is still active on it.
        QPainter painter(&image);
        FocusRowStyle style;
        // Style 1 is needed for the title to take the note's colour.
        style.colorStyle = 1;
        renderer.paint(&painter, image.rect(), QPalette(), item, style);
    }
    int reddish = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The note colour is about (204, 26, 26). The limits leave out the white background
            // and the paler edge pixels, where antialiasing blends in more of the white.
            reddish += c.red() > 150 && c.green() < 120 && c.blue() < 120;
        }
    // A low bound instead of an exact count, since the number of solid pixels depends on the font
    // and its rendering.
    EXPECT_GT(reddish, 5);

    QWidget view;
    RecordingDelegate delegate;
    // The cell starts at y 46, as a second row would. A summary rectangle worked out from the top
    // of the list would have its corner outside the cell and fail the check below.
    const QRect cell(0, 46, 300, 46);
    EXPECT_TRUE(renderer.showQuickLookSummaryPoppver(item, cell, &view, FocusRowStyle{}, delegate));
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.id, r.almanderID);
    EXPECT_EQ(delegate.edge, 2);
    EXPECT_TRUE(cell.contains(delegate.rect.topLeft()));

    // A voice note has no summary, and the list's own fallback is not used either.
    r.isVoiceNote = true;
    // The item holds its own copy of the row, so setting isVoiceNote on r has no effect until the
    // row is handed over again.
    item.setRepresentedObject(r);
    EXPECT_TRUE(renderer.showQuickLookSummaryPoppver(item, cell, &view, FocusRowStyle{}, delegate));
    EXPECT_EQ(delegate.calls, 1);
}

// ---- voice notes ----

class NoteCellPlaybackTest : public NoteTableCellTest {
protected:
    void SetUp() override
    {
        km::audio::AudioServices::selectBackend();
        NoteTableCellTest::SetUp();
    }
    void TearDown() override
    {
        // The documents folder is not tied to one test, so the tone files are removed one by one.
        for (const QString &file : std::as_const(files))
            QFile::remove(file);
        NoteTableCellTest::TearDown();
    }
    // Playback state and waveform data arrive through the event loop, so a plain sleep would never
    // see them. Each turn handles events for up to 20 ms. The condition is tested once more at the
    // end, so one that comes true in the last turn still counts; a timeout returns false.
    static bool spinUntil(const std::function<bool()> &done, int ms = 60000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // A stored voice note whose attachment is a tone of the length (no file for a length of 0).
    std::unique_ptr<KMDNoteFocusItem> voiceItem(const QString &title, double seconds)
    {
        auto n = store()->managedObjectContext()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        n->setValue(u"isVoiceNote", true);
        auto a = store()->managedObjectContext()->insertAs<KMCalAttachmentInfo>(QStringLiteral("KMCalAttachmentInfo"));
        // The file name comes from the title, so "First" gives First.mp4. Two voice notes of one
        // test need different titles or they would share a file.
        const QString name = title + QStringLiteral(".mp4");
        a->setRelationshipPath(name);
        n->addToMany(u"attachments", a.get());
        EXPECT_TRUE(store()->saveChanges().isNull());
        // With a length of 0 the attachment record is still saved and only its file is absent,
        // which is the case the last test needs.
        if (seconds > 0) {
            // The folder is named once per process; an earlier test's container may be gone.
            QDir().mkpath(almanderDocumentsDirectory());
            // Paths are added in the order the items are made. The tests use this: files.first()
            // belongs to the first voice note and files.last() to the latest.
            files << QDir(almanderDocumentsDirectory()).filePath(name);
            // The content is a WAV tone in spite of the .mp4 name.
            EXPECT_TRUE(km::test::writeToneWav(files.last(), seconds));
        }
        auto item = std::make_unique<KMDNoteFocusItem>();
        item->setRepresentedObject(NoteRow(*n));
        return item;
    }
    // The pointer form of any_cast gives null for another type and is dereferenced unchecked, so
    // the item must hold a NoteRow.
    static AlmanderID idOf(const KMDFocusItem &item) { return std::any_cast<NoteRow>(&item.representedObject())->almanderID; }
    // The reference points into the item, so it is good only until the item is destroyed or given
    // another represented object.
    static const NoteRow &rowOf(const KMDFocusItem &item) { return *std::any_cast<NoteRow>(&item.representedObject()); }
    bool pressPlay(NoteRowCellRenderer &r, const KMDFocusItem &item)
    {
        // The point lies over the play button at the left edge, halfway down the 46 pixel cell.
        return r.mousePress(item, QPointF(12, 23), cell, FocusRowStyle{});
    }
    // Counts the pixels close to the waveform's colour, (208, 89, 65) with less than 20 off in
    // each channel. The columns of the play button are skipped so that its drawing is not counted;
    // 0 means that no waveform is shown.
    int plotPixels(NoteRowCellRenderer &r, const KMDFocusItem &item)
    {
        QImage image(cell.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            r.paint(&painter, image.rect(), QPalette(), item, FocusRowStyle{});
        }
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = NoteRowCellRenderer::kPlayButtonWidth; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - 208) < 20 && std::abs(c.green() - 89) < 20 && std::abs(c.blue() - 65) < 20;
            }
        return n;
    }
    // Presses and painting use this same rectangle at the origin, so positions within the cell and
    // positions in the image agree.
    const QRect cell{0, 0, 300, 46};
    // As a fixture member the kit outlives the renderers, which are locals of the tests and hold a
    // pointer to it.
    km::audio::QtAudioKit kit;
    QStringList files;
};

TEST_F(NoteCellPlaybackTest, APressOnPlayShowsTheWaveformAndASecondPressPauses)
{
    NoteRowCellRenderer r(&kit);
    const auto itemPtr = voiceItem(QStringLiteral("Memo"), 20);
    const KMDFocusItem &item = *itemPtr;
    EXPECT_EQ(plotPixels(r, item), 0);
    // Only the play button starts playback.
    EXPECT_FALSE(r.mousePress(item, QPointF(150, 23), cell, FocusRowStyle{}));
    ASSERT_TRUE(pressPlay(r, item));
    // The row is marked as shown within the press itself, whereas playback and the waveform come
    // later and have to be waited for.
    EXPECT_EQ(r.shownNote(), idOf(item));
    // Waits for both conditions, as playback may begin before the 1024 waveform values are ready,
    // and the pixel count below needs them.
    ASSERT_TRUE(spinUntil([&] { return r.isPlaying(rowOf(item)) && r.waveform().size() == 1024; }));
    EXPECT_GT(plotPixels(r, item), 500);
    ASSERT_TRUE(spinUntil([&] { return r.scrubberPosition() > 0; }));

    ASSERT_TRUE(pressPlay(r, item));
    // The row is released at once, but the player reports its pause only after some events have
    // run, hence the wait below.
    EXPECT_FALSE(r.shownNote());
    ASSERT_TRUE(spinUntil([&] { return !r.player()->isPlaying(); }));
    EXPECT_EQ(plotPixels(r, item), 0);
    // A row that is no voice note ignores the press.
    KMDNoteFocusItem plain;
    plain.setRepresentedObject(row(QStringLiteral("Plain")));
    EXPECT_FALSE(pressPlay(r, plain));
}

TEST_F(NoteCellPlaybackTest, OneNotePlaysAtATime)
{
    NoteRowCellRenderer r(&kit);
    const auto firstPtr = voiceItem(QStringLiteral("First"), 20);
    const KMDFocusItem &first = *firstPtr;
    const auto secondPtr = voiceItem(QStringLiteral("Second"), 20);
    const KMDFocusItem &second = *secondPtr;
    ASSERT_TRUE(pressPlay(r, first));
    ASSERT_TRUE(spinUntil([&] { return r.isPlaying(rowOf(first)); }));
    ASSERT_TRUE(pressPlay(r, second));
    EXPECT_EQ(r.shownNote(), idOf(second));
    ASSERT_TRUE(spinUntil([&] { return r.isPlaying(rowOf(second)); }));
    // The renderer has a single player, so starting the second note takes it away from the first;
    // its file is now the second note's.
    EXPECT_FALSE(r.isPlaying(rowOf(first)));
    EXPECT_EQ(r.player()->file(), files.last());

    // Another player (a note window's) taking another file stops the row and pauses its player.
    std::unique_ptr<km::audio::IFilePlayer> other = kit.makePlayer();
    // The row is playing the second file, so choosing the first one counts as another player
    // taking over with a different file.
    other->setFile(files.first());
    ASSERT_TRUE(spinUntil([&] { return !r.shownNote() && !r.player()->isPlaying(); }));
}

TEST_F(NoteCellPlaybackTest, DraggingTheScrubberSeeksAndIsNotOverriddenByPositionReports)
{
    NoteRowCellRenderer r(&kit);
    const auto itemPtr = voiceItem(QStringLiteral("Long"), 20);
    const KMDFocusItem &item = *itemPtr;
    ASSERT_TRUE(pressPlay(r, item));
    ASSERT_TRUE(spinUntil([&] { return r.isPlaying(rowOf(item)) && r.waveform().size() == 1024; }));
    // The cell starts at (0, 0), so the plot's coordinates can be used directly as press
    // positions.
    const QRect plot = NoteRowCellRenderer::playbackRect(cell.size());
    // Three quarters along the waveform.
    ASSERT_TRUE(r.mousePress(item, QPointF(plot.left() + plot.width() * 0.75, 20), cell, FocusRowStyle{}));
    EXPECT_TRUE(r.isScrubbing());
    EXPECT_NEAR(double(r.scrubberPosition()), 15000, 250);
    // The report is sent by hand while the scrubber is held. If it were followed, the position
    // would jump back to 100 in the middle of the drag.
    emit r.player()->positionUpdated(100, files.last());
    EXPECT_NEAR(double(r.scrubberPosition()), 15000, 250);
    // Half of 20 s is 10000 ms; the move changes the position without ending the drag.
    r.mouseMove(item, QPointF(plot.left() + plot.width() * 0.5, 20), cell);
    EXPECT_NEAR(double(r.scrubberPosition()), 10000, 250);
    EXPECT_TRUE(r.mouseRelease(item, QPointF(plot.left() + plot.width() * 0.5, 20), cell, FocusRowStyle{}));
    EXPECT_FALSE(r.isScrubbing());
    // After the release, reports for the same file move the scrubber again. The value can be
    // compared exactly because no events are processed between the signal and the check.
    emit r.player()->positionUpdated(10100, files.last());
    EXPECT_EQ(r.scrubberPosition(), 10100);
    // A report naming another file stops the row.
    emit r.player()->positionUpdated(10, QStringLiteral("/elsewhere.mp4"));
    EXPECT_FALSE(r.shownNote());
}

TEST_F(NoteCellPlaybackTest, AReloadOfTheListPausesThePlayer)
{
    NoteRowCellRenderer r(&kit);
    const auto itemPtr = voiceItem(QStringLiteral("Memo"), 20);
    const KMDFocusItem &item = *itemPtr;
    ASSERT_TRUE(pressPlay(r, item));
    ASSERT_TRUE(spinUntil([&] { return r.isPlaying(rowOf(item)); }));
    // The shown row is dropped at once, and the player's pause follows as events run.
    r.forgetRows();
    EXPECT_FALSE(r.shownNote());
    ASSERT_TRUE(spinUntil([&] { return !r.player()->isPlaying(); }));
}

TEST_F(NoteCellPlaybackTest, AVoiceNoteWithoutItsFileIsLoggedAndStaysIdle)
{
    NoteRowCellRenderer r(&kit);
    const auto itemPtr = voiceItem(QStringLiteral("Gone"), 0);
    const KMDFocusItem &item = *itemPtr;
    QTemporaryDir logs;
    // The press still returns true although nothing can play: it landed on the button of a voice
    // note and counts as handled. The failure shows only in the log line, which names the note by
    // its title.
    const QStringList lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("cell"), [&] { EXPECT_TRUE(pressPlay(r, item)); });
    EXPECT_FALSE(r.shownNote());
    EXPECT_FALSE(lines.filter(QStringLiteral("Could not load voice note: Gone")).isEmpty()) << lines.join('\n').toStdString();
}

} // namespace

} // namespace note_table_cell_test
