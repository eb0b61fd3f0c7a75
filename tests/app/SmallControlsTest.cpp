#include "app/ForceTouchOutlineView.h"
#include "app/MainViewListRowView.h"
#include "app/ToolbarIndex.h"

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStandardItemModel>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

QPalette paletteWithWindow(const QColor &window, const QColor &base)
{
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::Base, base);
    return p;
}

struct RowCase {
    const char *name;
    bool dark;
    bool separator;
    int bottomGrey; // expected grey of the last line; -1: the row background
};

TEST(MainViewListRowView, SeparatorOnTheLastLineByAppearance)
{
    const RowCase cases[] = {
        {"light with separator", false, true, 230},
        {"dark with separator", true, true, 51},
        {"separator off", false, false, -1},
    };
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor base = c.dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
        const QPalette palette = c.dark ? paletteWithWindow(Qt::black, base) : paletteWithWindow(Qt::white, base);
        QImage image(40, 10, QImage::Format_RGB32);
        image.fill(Qt::red);
        MainViewListRowView row;
        row.setDrawSeparator(c.separator);
        {
            QPainter p(&image);
            row.drawBackground(p, image.rect(), palette);
        }
        EXPECT_EQ(image.pixelColor(5, 8), base) << "the line above the separator is background";
        const QColor bottom = image.pixelColor(5, 9);
        if (c.bottomGrey < 0)
            EXPECT_EQ(bottom, base);
        else
            EXPECT_EQ(bottom, QColor(c.bottomGrey, c.bottomGrey, c.bottomGrey));
    }
}

TEST(MainViewListRowView, SelectionColourFollowsEmphasis)
{
    MainViewListRowView row;
    EXPECT_EQ(row.selectionColor().rgb(), QColor(230, 230, 230).rgb());
    row.setEmphasized(true);
    EXPECT_EQ(row.selectionColor().rgb(), QColor::fromRgbF(0.203f, 0.368f, 0.948f).rgb());
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        row.drawDraggingDestinationFeedback(p, image.rect());
    }
    EXPECT_NEAR(image.pixelColor(1, 1).alphaF(), 0.5, 0.01);
}

struct RecordingForceTouch : FTOutlineViewDelegate {
    void beginForceTouchAtRow(ForceTouchOutlineView *, int) override { ++calls; }
    int calls = 0;
};

TEST(ForceTouchOutlineView, ClickSelectsAndNeverCallsTheDeepPressHook)
{
    QStandardItemModel model;
    for (int i = 0; i < 6; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));
    ForceTouchOutlineView view;
    RecordingForceTouch delegate;
    view.setForceTouchDelegate(&delegate);
    view.setModel(&model);
    view.resize(200, 300);
    view.show();
    const QModelIndex fourth = model.index(4, 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(fourth).center());
    EXPECT_EQ(view.currentIndex(), fourth);
    EXPECT_EQ(delegate.calls, 0);
}

TEST(ToolbarIndex, FirstItemWithTheIdentifierOrMinusOne)
{
    QToolBar bar;
    for (const char *name : {"today", "search", "today"})
        bar.addAction(QString::fromLatin1(name))->setObjectName(QString::fromLatin1(name));
    EXPECT_EQ(km::app::indexForToolbarItemIdentifier(bar, QStringLiteral("today")), 0);
    EXPECT_EQ(km::app::indexForToolbarItemIdentifier(bar, QStringLiteral("search")), 1);
    EXPECT_EQ(km::app::indexForToolbarItemIdentifier(bar, QStringLiteral("missing")), -1);
}

} // namespace

#include "app/MiniTabBarView.h"

namespace {

TEST(MiniTabBarView, OneButtonPerPageFollowingRemovalAndSelection)
{
    QStackedWidget pages;
    QWidget *a = new QWidget, *b = new QWidget, *c = new QWidget;
    for (QWidget *w : {a, b, c})
        pages.addWidget(w);
    MiniTabBarView bar(&pages);
    ASSERT_EQ(bar.allButtons().size(), 3);
    for (QToolButton *button : bar.allButtons())
        EXPECT_EQ(button->size(), QSize(18, 18));
    EXPECT_EQ(bar.allTabViewItemsAttachedToButtons(), (QList<QWidget *>{a, b, c}));
    EXPECT_EQ(bar.viewIndexOfSelectedButton(), 0) << "the current page stays selected";

    bar.buttonForTabViewItem(c)->click();
    EXPECT_EQ(pages.currentWidget(), c);
    EXPECT_EQ(bar.selectedButton(), bar.buttonForTabViewItem(c));
    EXPECT_FALSE(bar.buttonForTabViewItem(a)->isChecked());

    QToolButton *first = bar.buttonForTabViewItem(a);
    QToolButton *last = bar.buttonForTabViewItem(c);
    pages.removeWidget(b);
    delete b;
    EXPECT_EQ(bar.allButtons(), (QList<QToolButton *>{first, last})) << "only the middle button goes";
    EXPECT_EQ(bar.buttonForTabViewItem(nullptr), nullptr);
}

} // namespace

#include "app/MyPrettyDateFormatter.h"

namespace {

TEST(MyPrettyDateFormatter, RelativeForDatesNothingForOtherValues)
{
    MyPrettyDateFormatter f;
    f.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    f.setDateStyle(KMDateFormatterStyle::Medium);
    KMDateFormatter plain;
    plain.setLocale(f.locale());
    plain.setDateStyle(KMDateFormatterStyle::Medium);
    const km::Date now = km::Date::now();
    EXPECT_EQ(f.stringForObjectValue(QVariant::fromValue(now)), std::optional<QString>(QStringLiteral("Today")));
    EXPECT_EQ(f.stringForObjectValue(QDateTime::currentDateTimeUtc()), std::optional<QString>(QStringLiteral("Today")));
    EXPECT_NE(plain.stringFromDate(now), QStringLiteral("Today"));
    EXPECT_EQ(f.stringForObjectValue(QStringLiteral("2026-12-27")), std::nullopt);
    EXPECT_EQ(f.stringForObjectValue(QVariant()), std::nullopt);
}

} // namespace

#include "app/RODezarirovaSegmentedCell.h"

namespace {

TEST(RODezarirovaSegmentedCell, ImageFitsCentredKeepingItsShape)
{
    struct Case {
        const char *name;
        QSizeF image;
        QRectF frame;
        QRect expected;
    };
    const Case cases[] = {
        {"wider image: full width", {20, 10}, {0, 0, 10, 10}, {0, 2, 10, 5}},
        {"taller image: full height", {10, 20}, {0, 0, 10, 10}, {2, 0, 5, 10}},
        {"same shape: the frame", {8, 8}, {10, 10, 16, 16}, {10, 10, 16, 16}},
        {"empty image: nothing", {0, 0}, {0, 0, 10, 10}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = RODezarirovaSegmentedCell::centeredImageRect(c.image, c.frame);
        EXPECT_EQ(r.size(), c.expected.size());
        if (!c.expected.isNull()) {
            EXPECT_LE((r.center() - c.expected.center()).manhattanLength(), 1);
        }
    }
    EXPECT_EQ(RODezarirovaSegmentedCell::highlightRect(QRectF(0, 0, 30, 20)), QRectF(4, 0, 22, 20));
}

TEST(RODezarirovaSegmentedCell, HighlightOnlyWhenSelectedAndEnabled)
{
    QPalette palette;
    palette.setColor(QPalette::Midlight, QColor(200, 0, 0));
    for (auto [selected, enabled, highlighted] : {std::tuple{true, true, true}, std::tuple{true, false, false},
                                                  std::tuple{false, true, false}}) {
        QImage canvas(30, 20, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            RODezarirovaSegmentedCell::drawSegment(p, canvas.rect(), QImage(), selected, enabled, palette);
        }
        EXPECT_EQ(canvas.pixelColor(15, 10) == QColor(200, 0, 0), highlighted) << selected << enabled;
        EXPECT_EQ(canvas.pixelColor(1, 10), QColor(Qt::white)) << "outside the 4-pixel inset";
    }
}

} // namespace
