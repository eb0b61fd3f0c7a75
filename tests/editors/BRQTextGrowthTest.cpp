// The growing field's heights (fixed frame and layout), its delegate told before the frame
// changes, and the placeholder text view's grey text at its origin while empty and unfocused.
#include "editors/BRQTextGrowth.h"
#include "editors/KMDTextViewWithPlaceholder.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Records each announced height together with the field's height at that moment, which shows
// whether the message came before or after the frame changed.
class HeightDelegate : public BRQTextGrowthDelegate {
public:
    void BRQTextGrowthFieldWillChangeHeight(BRQTextGrowth *field, float height) override
    {
        told << height;
        heightsWhenTold << field->height();
    }
    QList<float> told;
    QList<int> heightsWhenTold;
};

// Places a field in a window without a layout, so the field must resize its own frame. The button
// gives the focus somewhere else to go.
class GrowthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 300);
        field = new BRQTextGrowth(&window);
        field->setGeometry(10, 10, 200, field->sizeHint().height());
        field->setGrowthDelegate(&delegate);
        other = new QPushButton(u"other"_s, &window);
        other->setGeometry(10, 250, 80, 24);
        window.show();
        field->setFocus();
        // Editing starts with the focus, which arrives through the event loop. The initial sizing
        // follows only then, so every test begins with a measured field in the editing state.
        ASSERT_TRUE(QTest::qWaitFor([this] { return field->isEditing(); }, 60000));
        field->performInitialSizing();
    }
    int lineSpacing() const { return QFontMetrics(field->font()).lineSpacing(); }
    QWidget window;
    BRQTextGrowth *field = nullptr;
    QPushButton *other = nullptr;
    HeightDelegate delegate;
};

TEST_F(GrowthTest, ANewLineResizesTheFrameAndTellsTheDelegateFirst)
{
    const int built = field->height();
    QTest::keyClicks(field, u"short"_s);
    // The word fits within the width of 200, so the field keeps its height and sends no message.
    EXPECT_EQ(field->height(), built);
    EXPECT_TRUE(delegate.told.isEmpty());

    // Enough words to wrap onto a second line.
    QTest::keyClicks(field, u" words that wrap onto another line of the field"_s);
    // Many keys were typed but only the one that wrapped the text caused a message.
    ASSERT_EQ(delegate.told.size(), 1);
    EXPECT_EQ(delegate.heightsWhenTold.front(), built);
    // The announced height is a float while a widget's height is whole, so the frame takes the
    // rounded value.
    EXPECT_EQ(field->height(), qRound(delegate.told.front()));
    EXPECT_NEAR(field->height() - built, lineSpacing(), 1);
    // Growth changes the height alone. The left edge and the width stay as they were set.
    EXPECT_EQ(field->x(), 10);
    EXPECT_EQ(field->width(), 200);
}

TEST_F(GrowthTest, ChangesWithinThreePointsKeepTheFrame)
{
    // Without a minimum the measured height stands by itself, so the threshold alone has to keep
    // the frame.
    field->setMinimumGrowthHeight(0);
    const int built = field->height();
    // A bigger font measures a little taller, within the threshold.
    QFont f = field->font();
    // pixelSize returns -1 for a font set in points, hence the fixed size in that case.
    f.setPixelSize(f.pixelSize() > 0 ? f.pixelSize() + 1 : 14);
    field->setFont(f);
    // Typing makes the field measure itself again with the new font.
    QTest::keyClick(field, 'a');
    EXPECT_LE(std::abs(field->rememberedSize().height() - built), BRQTextGrowth::kHeightThreshold);
    EXPECT_EQ(field->height(), built);
    EXPECT_TRUE(delegate.told.isEmpty());
}

TEST_F(GrowthTest, EmptyingNeverGoesBelowTheFieldsOwnMinimum)
{
    const int built = field->height();
    QTest::keyClicks(field, u"words that wrap onto another line of the field, and a third one too"_s);
    // The field must have grown first, or returning to the starting height would prove nothing.
    ASSERT_GT(field->height(), built);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(field->height(), built);
    EXPECT_GE(field->rememberedSize().height(), field->minimumGrowthHeight());

    // Another field's minimum is its own.
    BRQTextGrowth tall(&window);
    QFont big = tall.font();
    big.setPixelSize(30);
    tall.setFont(big);
    tall.setMinimumGrowthHeight(60);
    // The minimum belongs to each field. This one still has the height from its initial sizing,
    // not the 60 given to the other.
    EXPECT_EQ(field->minimumGrowthHeight(), built);
}

TEST_F(GrowthTest, TheIntrinsicSizeFollowsTextOrPlaceholder)
{
    // Without wrapping the intrinsic width follows the text instead of a preferred width.
    field->setWordWraps(false);
    // Moving the focus ends editing, so the sizes below are those of a field at rest.
    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !field->isEditing(); }, 60000));

    field->setText(QString());
    const QSizeF empty = field->intrinsicContentSize();
    EXPECT_GE(empty.width(), BRQTextGrowth::kMinimumWidth);
    EXPECT_LT(empty.width(), 30);

    field->setPlaceholderText(u"A placeholder to size by"_s);
    // A field at rest answers with its remembered size, so a new placeholder shows in the answer
    // only after this call. The setText further down needs no such help.
    field->invalidateIntrinsicContentSize();
    const QSizeF withPlaceholder = field->intrinsicContentSize();
    // The expected width is the advance of the placeholder plus the fixed padding, with 2 points
    // allowed for rounding.
    EXPECT_NEAR(withPlaceholder.width(),
                QFontMetricsF(field->font()).horizontalAdvance(u"A placeholder to size by"_s) + BRQTextGrowth::kWidthPadding, 2);
    // Not editing: the remembered size stands.
    EXPECT_EQ(field->intrinsicContentSize(), withPlaceholder);

    field->setText(u"ab"_s);
    EXPECT_LT(field->intrinsicContentSize().width(), withPlaceholder.width());
}

TEST_F(GrowthTest, InALayoutAWrappingFieldAnswersThePreferredWidthAndGrows)
{
    QWidget box;
    auto *layout = new QVBoxLayout(&box);
    auto *grown = new BRQTextGrowth;
    layout->addWidget(grown);
    // The stretch takes up the spare height, so the field's own height can follow its size hint.
    layout->addStretch();
    box.resize(220, 300);
    grown->setPreferredMaxLayoutWidth(200);
    box.show();
    ASSERT_TRUE(grown->isManagedByLayout());
    grown->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([grown] { return grown->isEditing(); }, 60000));
    const double oneLine = grown->intrinsicContentSize().height();
    // A wrapping field reports the preferred width as it is, before and after the text wraps. Only
    // the height grows, by one line.
    EXPECT_EQ(grown->intrinsicContentSize().width(), 200);

    QTest::keyClicks(grown, u"words that wrap onto another line of the field"_s);
    EXPECT_EQ(grown->intrinsicContentSize().width(), 200);
    EXPECT_NEAR(grown->intrinsicContentSize().height() - oneLine, QFontMetrics(grown->font()).lineSpacing(), 1);
    EXPECT_TRUE(delegate.told.isEmpty());
    // The layout applies the new hint later, through the event loop, so the actual height has to
    // be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grown->height() >= grown->sizeHint().height(); }, 60000));
}

TEST_F(GrowthTest, SingleLineModeKeepsTheBaseHeight)
{
    field->setUsesSingleLineMode(true);
    const int built = field->height();
    QTest::keyClicks(field, u"words that would wrap onto another line of the field"_s);
    EXPECT_EQ(field->height(), built);
    // The qualified call goes past the field's own override to the base class's hint, which is the
    // height expected in this mode.
    EXPECT_EQ(field->intrinsicContentSize().height(), field->KMDTextFieldWithAutocomplete::sizeHint().height());
}

class PlaceholderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        view = new KMDTextViewWithPlaceholder(&window);
        view->setGeometry(0, 0, 300, 100);
        other = new QPushButton(u"other"_s, &window);
        other->setGeometry(10, 150, 80, 24);
        window.show();
        // The focus is put on the button so that the view starts unfocused, the state in which it
        // may draw its placeholder.
        other->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return other->hasFocus(); }, 60000));
    }
    // Light-grey pixels in the strip where the placeholder's first line is drawn.
    int greyPixels()
    {
        // Grabbing the viewport leaves out the view's border and scroll bars.
        const QImage image = view->viewport()->grab().toImage();
        const QPointF origin = view->placeholderOrigin();
        const int lineHeight = QFontMetrics(KMDTextViewWithPlaceholder::placeholderFont()).height();
        int n = 0;
        for (int y = int(origin.y()); y < int(origin.y()) + lineHeight && y < image.height(); ++y)
            for (int x = int(origin.x()); x < int(origin.x()) + 150 && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts when red and green differ by less than 8 and red lies between 150
                // and 230. That leaves out the white background as well as dark text, and the
                // strip is limited to 150 pixels in width and one line in height.
                if (c != Qt::white && std::abs(c.red() - c.green()) < 8 && c.red() > 150 && c.red() < 230)
                    ++n;
            }
        return n;
    }
    QWidget window;
    KMDTextViewWithPlaceholder *view = nullptr;
    QPushButton *other = nullptr;
};

TEST_F(PlaceholderTest, GreyAtTheOriginOnlyWhileEmptyAndUnfocused)
{
    view->setCustomPlaceholder(u"Add Notes"_s);
    EXPECT_TRUE(view->drawsPlaceholder());
    EXPECT_GT(greyPixels(), 10);
    // The placeholder starts where typed text would, one document margin in from the edge.
    EXPECT_NEAR(view->placeholderOrigin().x(), view->document()->documentMargin(), 0.5);

    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view->hasFocus(); }, 60000));
    // The view is still empty, so the focus alone hides the placeholder.
    EXPECT_FALSE(view->drawsPlaceholder());
    EXPECT_EQ(greyPixels(), 0);

    other->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([this] { return other->hasFocus(); }, 60000));
    EXPECT_TRUE(view->drawsPlaceholder());

    view->setPlainText(u"text"_s);
    // The button still has the focus, so here it is the text alone that hides the placeholder.
    EXPECT_FALSE(view->drawsPlaceholder());
}

TEST_F(PlaceholderTest, TheSameStringDoesNotRebuildAndQuickLookIsOff)
{
    view->setCustomPlaceholder(u"Add URL"_s);
    view->setCustomPlaceholder(u"Add URL"_s);
    // The second identical string is recognised and the counter stays at 1. Only a different
    // string builds the placeholder again.
    EXPECT_EQ(view->placeholderBuilds(), 1);
    view->setCustomPlaceholder(u"Add Notes"_s);
    EXPECT_EQ(view->placeholderBuilds(), 2);
    EXPECT_FALSE(view->allowQuickLook());
}

} // namespace
