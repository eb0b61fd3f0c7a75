/*
 * Checks which family, weight, slant, width and size the font functions ask for, and that text
 * measuring and drawing agree with Qt's own layout. Expected families are looked up at run time,
 * because they depend on the fonts installed on the machine. Measured sizes are held against a
 * separate QTextLayout, and drawing is judged by where non-white pixels land in a small white
 * image. Qt's font calls need a QGuiApplication, so one must exist before these tests run.
 */
#include "foundation/NSFontKMFonts.h"
#include "foundation/NSFontTornel.h"
#include "foundation/NSStringKMStringDrawing.h"
#include "foundation/SystemFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::LineBreakMode;
using km::TextAlignment;

namespace {

// Asked for inside the tests rather than kept in a namespace constant, since the font database is
// not usable during static initialisation.
QString systemFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

// The family a "HelveticaNeue-..." face should have here: the real one where it is installed.
QString helveticaNeueOrSystem()
{
    return QFontDatabase::families().contains(u"Helvetica Neue"_s, Qt::CaseInsensitive) ? u"Helvetica Neue"_s
                                                                                        : systemFamily();
}

// What a font asks for, and that a real face with a height was matched for it.
struct Face {
    QString family;
    QFont::Weight weight;
    bool italic;
    // A percentage in QFont's terms. AnyStretch is 0 and means that no width was asked for, which
    // is the value expected wherever a face is not condensed.
    int stretch;
};

// Uses only non-fatal checks, so one bad face reports all of its differences at once. The text in
// what names the table row, which the line number alone would not tell.
void expectFace(const QFont &font, const Face &face, qreal size, const char *what)
{
    // family() returns the name that was requested, even if no such font exists. QFontInfo further
    // down describes the font that was really matched.
    EXPECT_EQ(font.family(), face.family) << what;
    EXPECT_DOUBLE_EQ(font.pointSizeF(), size) << what;
    EXPECT_EQ(font.weight(), face.weight) << what;
    EXPECT_EQ(font.italic(), face.italic) << what;
    EXPECT_EQ(font.stretch(), face.stretch) << what;
    EXPECT_FALSE(QFontInfo(font).family().isEmpty()) << what;
    EXPECT_GT(QFontMetricsF(font).height(), 0) << what;
}

// Width of the text as one laid-out line, measured apart from the functions under test.
qreal layoutWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than the test texts, so nothing wraps and the single line holds everything.
    line.setLineWidth(1e6);
    layout.endLayout();
    // The width the text takes up, not the huge width given to the line.
    return line.naturalTextWidth();
}

// The rectangle of the pixels that are not white.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle; uniting it with the first pixel gives just that pixel. A blank
    // image therefore returns an empty rectangle, which callers must rule out before they look at
    // its edges.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The grey edges left by antialiasing count as ink too, as any colour but pure white
            // does.
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

QImage drawn(const QString &text, const QRectF &rect, const QFont &font, LineBreakMode mode,
             TextAlignment alignment, QSizeF *returned = nullptr)
{
    // Larger than the rectangles the tests draw into. One of them ends at x 220 and y 110, so text
    // straying past its right or bottom edge still leaves pixels to be found.
    QImage image(240, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const QSizeF size =
        km_drawReturningSizeInRectWithFontLineBreakModeAlignment(text, painter, rect, font, mode, alignment);
    if (returned)
        *returned = size;
    return image;
}

} // namespace

TEST(Fonts, FontTableAt13Points)
{
    struct Case {
        const char *name;
        // The functions share one signature, size and then the dynamic flag, so a single loop can
        // call them through a pointer.
        QFont (*make)(qreal, bool);
        Face face;
    };
    const QString sys = systemFamily();
    const QString neue = helveticaNeueOrSystem();
    // The words in brackets give the weight really asked for where the function name suggests
    // another: the "bold" function yields Medium and "bolder" yields DemiBold. Three rows expect
    // the Helvetica Neue family, the others the system family.
    const Case cases[] = {
        {"condensed", condensedKMFontOfSizeDynamic, {sys, QFont::Normal, false, QFont::AnyStretch}},
        {"boldCondensed", boldCondensedKMFontOfSizeDynamic, {neue, QFont::Bold, false, QFont::Condensed}},
        {"regularUsedForSmall",
         regularUsedForSmallKMFontOfSizeDynamic,
         {sys, QFont::Normal, false, QFont::AnyStretch}},
        {"km (light)", kmFontOfSizeDynamic, {sys, QFont::Light, false, QFont::AnyStretch}},
        {"ultraLight", ultraLightKMFontOfSizeDynamic, {sys, QFont::Thin, false, QFont::AnyStretch}},
        {"thin", thinKMFontOfSizeDynamic, {sys, QFont::ExtraLight, false, QFont::AnyStretch}},
        {"bold (medium)", boldKMFontOfSizeDynamic, {sys, QFont::Medium, false, QFont::AnyStretch}},
        {"bolder (semibold)", bolderKMFontOfSizeDynamic, {sys, QFont::DemiBold, false, QFont::AnyStretch}},
        {"boldItalic", boldItalicKMFontOfSizeDynamic, {neue, QFont::Normal, true, QFont::AnyStretch}},
        {"italic (light)", italicKMFontOfSizeDynamic, {neue, QFont::Light, true, QFont::AnyStretch}},
    };
    // The dynamic flag never changes the size.
    for (const Case &c : cases) {
        for (bool dynamic : {false, true})
            expectFace(c.make(13, dynamic), c.face, 13, c.name);
    }
}

// Faces whose family is not installed keep their width, weight and slant on the system family.
TEST(Fonts, NamedFacesFallBackToTheSystemFamily)
{
    // The last two rows need this family. Without it the test stops here, and the message names
    // the package to install.
    ASSERT_TRUE(QFontDatabase::families().contains(u"DejaVu Sans"_s)) << "fonts-dejavu-core";
    struct Case {
        const char *name;
        Face face;
    };
    const QString neue = helveticaNeueOrSystem();
    // The part after the hyphen is read as style words. "SemiBoldItalic" gives DemiBold and italic
    // even for an unknown family, while "Oblique" changes nothing, so that row stays upright.
    // "DejaVuSans" has to match the installed "DejaVu Sans" despite the missing space.
    const Case cases[] = {
        {"HelveticaNeue", {neue, QFont::Normal, false, QFont::AnyStretch}},
        {"HelveticaNeue-UltraLight", {neue, QFont::Thin, false, QFont::AnyStretch}},
        {"HelveticaNeue-Thin", {neue, QFont::ExtraLight, false, QFont::AnyStretch}},
        {"HelveticaNeue-Light", {neue, QFont::Light, false, QFont::AnyStretch}},
        {"HelveticaNeue-Medium", {neue, QFont::Medium, false, QFont::AnyStretch}},
        {"HelveticaNeue-CondensedBold", {neue, QFont::Bold, false, QFont::Condensed}},
        {"HelveticaNeue-LightItalic", {neue, QFont::Light, true, QFont::AnyStretch}},
        {"NoSuchFamily-SemiBoldItalic", {systemFamily(), QFont::DemiBold, true, QFont::AnyStretch}},
        // An installed family by its PostScript name; unknown style words are ignored.
        {"DejaVuSans-Bold", {u"DejaVu Sans"_s, QFont::Bold, false, QFont::AnyStretch}},
        {"DejaVuSans-Oblique", {u"DejaVu Sans"_s, QFont::Normal, false, QFont::AnyStretch}},
    };
    for (const Case &c : cases)
        expectFace(fontWithNameSize(QString::fromLatin1(c.name), 11), c.face, 11, c.name);
}

TEST(Fonts, Variants)
{
    // Starts from a light font, not a normal one, so a variant that falls back to the normal
    // weight is noticed.
    const QFont light = kmFontOfSizeDynamic(13, false);

    const QFont b = bold(light);
    EXPECT_TRUE(b.bold());
    EXPECT_DOUBLE_EQ(b.pointSizeF(), 13);
    EXPECT_EQ(b.family(), light.family());

    const QFont i = italic(light);
    EXPECT_TRUE(i.italic());
    // Slant and weight are independent: the italic variant stays light.
    EXPECT_EQ(i.weight(), QFont::Light);
    EXPECT_DOUBLE_EQ(i.pointSizeF(), 13);

    // Resizes the italic variant rather than the plain font, which shows that slant, weight and
    // family are all carried over.
    const QFont small = fontOfSize(i, 9.5);
    EXPECT_DOUBLE_EQ(small.pointSizeF(), 9.5);
    EXPECT_TRUE(small.italic());
    EXPECT_EQ(small.weight(), QFont::Light);
    EXPECT_EQ(small.family(), light.family());
}

// One more than the distance between two lines of a paragraph laid out with the font's leading.
TEST(Fonts, LineHeightIsOneMoreThanTheLaidOutLineDistance)
{
    for (const QFont &font : {kmFontOfSizeDynamic(13, false), boldKMFontOfSizeDynamic(20, false)}) {
        // U+2028 breaks the line inside one layout. QTextLayout does not treat a newline character
        // as a line break, so "\n" would not give two lines here.
        QTextLayout layout(u"first\u2028second"_s, font);
        layout.beginLayout();
        qreal y = 0;
        QList<QTextLine> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Must come before height() is read below, otherwise the leading is missing from the
            // distance.
            line.setLeadingIncluded(true);
            line.setLineWidth(1e6);
            // A line stays at y 0 unless it is placed. Each one goes below the summed heights of
            // those before it, so the difference between the two positions is the line distance.
            line.setPosition(QPointF(0, y));
            y += line.height();
            lines.append(line);
        }
        layout.endLayout();
        // Fatal, because lines[1] is read next.
        ASSERT_EQ(lines.size(), 2);
        // If the lines lie 16 apart, the expected height is 17.
        EXPECT_EQ(tornel_lineHeight(font), lines[1].y() - lines[0].y() + 1) << font.pointSizeF();
        EXPECT_GE(tornel_lineHeight(font), QFontMetricsF(font).lineSpacing() + 1) << font.pointSizeF();
    }
}

TEST(StringDrawing, CeilSize)
{
    struct Case {
        double w, h, ew, eh;
    };
    // Any fraction above zero counts as a full unit, so 1e-3 becomes 1, while whole numbers stay
    // as they are. The last row depends on the step to 32 bits: near 14 neighbouring floats are
    // about 1e-6 apart, so 14.0000001 becomes exactly 14. Rounded up as a double it would give 15.
    const Case cases[] = {
        {10.2, 14.0, 11, 14},
        {0, 0, 0, 0},
        {1e-3, 7.5, 1, 8},
        // Taken as 32-bit floats first: these are 14 and 3 exactly there.
        {14.0000001, 3.00000001, 14, 3},
    };
    for (const Case &c : cases) {
        const QSizeF s = ceilSize(c.w, c.h);
        EXPECT_EQ(s.width(), c.ew) << c.w;
        EXPECT_EQ(s.height(), c.eh) << c.h;
    }
}

TEST(StringDrawing, AttributeDictionary)
{
    const QFont font = kmFontOfSizeDynamic(13, false);
    struct Case {
        LineBreakMode mode;
        TextAlignment alignment;
        bool withFont;
        // No value means that no paragraph style may be set at all, which is different from a
        // style holding default values.
        std::optional<km::ParagraphStyle> style;
    };
    // Word wrapping together with left alignment adds no style, with or without a font. In the
    // other rows one of the two differs, and the style then carries both.
    const Case cases[] = {
        {LineBreakMode::WordWrapping, TextAlignment::Left, false, std::nullopt},
        {LineBreakMode::WordWrapping, TextAlignment::Left, true, std::nullopt},
        // The default style's mode is kept.
        {LineBreakMode::WordWrapping, TextAlignment::Center, false,
         km::ParagraphStyle{LineBreakMode::WordWrapping, TextAlignment::Center}},
        // The alignment is always set, 0 included.
        {LineBreakMode::TruncatingTail, TextAlignment::Left, true,
         km::ParagraphStyle{LineBreakMode::TruncatingTail, TextAlignment::Left}},
        {LineBreakMode::Clipping, TextAlignment::Right, true,
         km::ParagraphStyle{LineBreakMode::Clipping, TextAlignment::Right}},
    };
    for (const Case &c : cases) {
        const km::TextAttributes a = attributeDictionaryForLineBreakModeAlignmentFont(
            c.mode, c.alignment, c.withFont ? std::optional<QFont>(font) : std::nullopt);
        EXPECT_EQ(a.font.has_value(), c.withFont);
        // Guards the dereference below, since the check above it is not fatal.
        if (c.withFont) {
            EXPECT_EQ(*a.font, font);
        }
        EXPECT_EQ(a.paragraphStyle, c.style) << int(c.mode) << " " << int(c.alignment);
    }
    // With neither a font nor a style the whole set of attributes is empty, not just its parts.
    EXPECT_TRUE(attributeDictionaryForLineBreakModeAlignmentFont(LineBreakMode::WordWrapping,
                                                                 TextAlignment::Left, std::nullopt)
                    .isEmpty());
}

TEST(StringDrawing, MeasuringRoundsUpTheLaidOutSize)
{
    const QFont font = kmFontOfSizeDynamic(13, false);
    for (const QString &text : {u"Lunch"_s, u"Weekly review with the whole team"_s, u"i"_s}) {
        const QSizeF s = km_sizeWithFont(text, font);
        const qreal natural = layoutWidth(text, font);
        // A whole number equals its own ceiling, so this holds only for rounded sizes.
        EXPECT_EQ(s.width(), std::ceil(s.width())) << text.toStdString();
        EXPECT_EQ(s.height(), std::ceil(s.height()));
        // Together with the next check this pins the width to the natural one rounded up. A
        // natural width of 34.2 allows only 35, and one of exactly 34 allows only 34, so padding
        // by an extra unit would fail.
        EXPECT_GE(s.width(), natural) << text.toStdString();
        EXPECT_LT(s.width(), natural + 1) << text.toStdString();
        EXPECT_GE(s.height(), QFontMetricsF(font).height());
    }
    // Without a font the 12-point system font measures.
    EXPECT_EQ(km_sizeWithAttributes(u"Lunch"_s, {}), km_sizeWithFont(u"Lunch"_s, systemFontOfSize(12)));
    // Each line of a text is measured on its own line.
    const QSizeF two = km_sizeWithFont(u"Lunch\nLunch"_s, font);
    // The width is that of the widest line, not the sum of both, while the height grows with the
    // number of lines.
    EXPECT_EQ(two.width(), km_sizeWithFont(u"Lunch"_s, font).width());
    EXPECT_GT(two.height(), km_sizeWithFont(u"Lunch"_s, font).height() * 1.5);
}

TEST(StringDrawing, ConstrainedMeasuring)
{
    const QFont font = kmFontOfSizeDynamic(13, false);
    const QString text = u"Quarterly planning with the product and design teams"_s;
    const QSizeF oneLine = km_sizeWithFont(text, font);
    // A third of the one-line width cannot hold the text in fewer than three lines. The height of
    // 500 is generous, so only the width constrains the result.
    const QSizeF box(oneLine.width() / 3, 500);
    const qreal lineHeight = QFontMetricsF(font).height();

    const QSizeF wrapped =
        km_sizeWithFontConstrainedToSizeLineBreakMode(text, font, box, LineBreakMode::WordWrapping);
    // The limit is rounded up as well, because the measured size is a whole number and may lie
    // just above a fractional box width.
    EXPECT_LE(wrapped.width(), std::ceil(box.width()));
    EXPECT_GE(wrapped.height(), 3 * lineHeight);

    // These modes shorten the text to a single line instead of wrapping it, so the height must
    // stay below two lines although the box has room for more.
    for (LineBreakMode mode :
         {LineBreakMode::TruncatingHead, LineBreakMode::TruncatingTail, LineBreakMode::TruncatingMiddle}) {
        const QSizeF cut = km_sizeWithFontConstrainedToSizeLineBreakMode(text, font, box, mode);
        EXPECT_LE(cut.width(), std::ceil(box.width())) << int(mode);
        EXPECT_LT(cut.height(), 2 * lineHeight) << int(mode);
    }
}

TEST(StringDrawing, DrawingPlacesTheTextInTheRectangle)
{
    const QFont font = kmFontOfSizeDynamic(13, false);
    const QRectF rect(20, 10, 200, 100);
    // Already rounded up to a whole number, so the expected left edges can be off by a fraction of
    // a pixel.
    const int textWidth = int(km_sizeWithFont(u"Lunch"_s, font).width());
    struct Case {
        TextAlignment alignment;
        qreal expectedLeft;
    };
    // The rectangle runs from x 20 to 220 with its centre at 120. For a text 36 wide the
    // right-aligned case starts at 184 and the centred one at 102. Natural alignment falls to the
    // left for this text.
    const Case cases[] = {
        {TextAlignment::Left, rect.left()},
        {TextAlignment::Natural, rect.left()},
        {TextAlignment::Right, rect.right() - textWidth},
        {TextAlignment::Center, rect.center().x() - textWidth / 2.0},
    };
    for (const Case &c : cases) {
        const QRect ink = inkBounds(drawn(u"Lunch"_s, rect, font, LineBreakMode::Clipping, c.alignment));
        ASSERT_FALSE(ink.isEmpty()) << int(c.alignment);
        // The tolerance covers the rounding of the width and the small gap between a glyph's
        // origin and its first inked pixel.
        EXPECT_NEAR(ink.left(), c.expectedLeft, 3) << int(c.alignment);
        EXPECT_GE(ink.top(), rect.top()) << int(c.alignment);
        // The first baseline lies about one ascent below the top edge, so ink must begin above
        // that point. Text centred vertically or set at the bottom would start lower.
        EXPECT_LT(ink.top(), rect.top() + QFontMetricsF(font).ascent()) << "drawn from the top";
    }
}

TEST(StringDrawing, DrawingByLineBreakMode)
{
    const QFont font = kmFontOfSizeDynamic(13, false);
    const QString text = u"Quarterly planning with the product and design teams"_s;
    // Much narrower than the text on one line, so each mode has to wrap, clip or shorten it.
    const QRectF rect(10, 10, 120, 100);
    const qreal lineHeight = QFontMetricsF(font).height();
    struct Case {
        LineBreakMode mode;
        bool severalLines;
    };
    // Only the two wrapping modes may use further lines; clipping and the three truncating modes
    // stay on one.
    const Case cases[] = {
        {LineBreakMode::WordWrapping, true},    {LineBreakMode::CharWrapping, true},
        {LineBreakMode::Clipping, false},       {LineBreakMode::TruncatingHead, false},
        {LineBreakMode::TruncatingTail, false}, {LineBreakMode::TruncatingMiddle, false},
    };
    for (const Case &c : cases) {
        QSizeF returned;
        const QRect ink = inkBounds(drawn(text, rect, font, c.mode, TextAlignment::Left, &returned));
        ASSERT_FALSE(ink.isEmpty()) << int(c.mode);
        // Holds for clipping too: glyphs that run past the right edge must be cut there and not
        // painted beyond it.
        EXPECT_TRUE(rect.contains(QRectF(ink))) << int(c.mode);
        // The ink of a single line is lower than the full line height, which also counts ascent
        // and descent in full. Anything taller must come from more than one line.
        EXPECT_EQ(ink.height() > lineHeight, c.severalLines) << int(c.mode);
        // The answer is the unconstrained size, wider than the rectangle.
        EXPECT_EQ(returned, km_sizeWithFont(text, font)) << int(c.mode);
    }
}
