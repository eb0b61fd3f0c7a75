// Colour stored forms, math and comparisons.
#include "settings/Color.h"

#include <gtest/gtest.h>

using km::Color;

// Pins down how colours turn into text and arrays and back, and the arithmetic built on their
// components. Parsers answer bad input with a fixed colour or an empty optional, and the two text
// forms differ in that: hex falls back to black, brace text to clear. Colour space matters for
// equality and for which conversions are offered, but not for nearness.
TEST(Color, HexText)
{
    struct Case { double r, g, b; const char *hex; };
    // Components are clamped to 0..1 and then truncated, not rounded: 0.5 * 255 = 127.5 gives 7F,
    // 0.999 * 255 = 254.7 gives FE, -0.2 gives 00 and 1.3 gives FF.
    const Case cases[] = {{0.5, 1.0, -0.2, "#7FFF00"}, {1.3, 0.0, 0.999, "#FF00FE"}, {0, 0, 0, "#000000"}};
    for (const Case &c : cases)
        EXPECT_EQ(Color::calibratedRGB(c.r, c.g, c.b).hexStringFromColor(), QString::fromLatin1(c.hex));
    EXPECT_EQ(Color::calibratedWhite(1.0).hexStringFromColor(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(Color::cmyk(0, 0, 0, 1).hexStringFromColor(), QString());

    // The prefixes may be combined, in either case, and surrounding whitespace is ignored.
    for (const char *ok : {"#ff8000", "0xFF8000", "  ff8000\n", "0X#FF8000"}) {
        const Color c = Color::colorWithKMHexString(QString::fromLatin1(ok));
        EXPECT_EQ(c.space(), Color::Space::CalibratedRGB) << ok;
        EXPECT_DOUBLE_EQ(c.red(), 1.0) << ok;
        EXPECT_DOUBLE_EQ(c.green(), 128 / 255.0) << ok;
        EXPECT_DOUBLE_EQ(c.blue(), 0.0) << ok;
    }
    // Exactly six characters must remain after the prefix.
    for (const char *bad : {"#FFF", "#FF80001", "", "12345"})
        EXPECT_EQ(Color::colorWithKMHexString(QString::fromLatin1(bad)), Color::blackColor()) << bad;
    // Scanning stops at the first character that is no hex digit.
    const Color partial = Color::colorWithKMHexString(QStringLiteral("#F?80ZZ"));
    // Each pair is scanned by itself: "F?" yields F, which is 15, and "ZZ" yields 0.
    EXPECT_DOUBLE_EQ(partial.red(), 15 / 255.0);
    EXPECT_DOUBLE_EQ(partial.blue(), 0.0);
}

TEST(Color, BraceTextAndArrays)
{
    const Color c = Color::calibratedRGB(0.12345, 0.5, 1.0, 0.8);
    EXPECT_EQ(c.stringFromColor(), QStringLiteral("{0.123, 0.500, 1.000, 0.800}"));
    const Color back = Color::colorWithString(c.stringFromColor());
    // Only three decimals survive the text form, so 0.12345 comes back as 0.123.
    EXPECT_FLOAT_EQ(float(back.red()), 0.123f);
    EXPECT_FLOAT_EQ(float(back.alpha()), 0.8f);
    EXPECT_EQ(Color::calibratedWhite(0.25, 0.5).stringFromColor(), QStringLiteral("{0.250, 0.250, 0.250, 0.500}"));
    EXPECT_EQ(Color::cmyk(0.1, 0.2, 0.3, 0.4).stringFromColor(), QString());
    // The parser wants braces, four parts and a space after each comma; each of these breaks one
    // of those rules.
    for (const char *bad : {"{1.0,0.5,0.0,1.0}", "{1, 0.5, 0}", "1, 0.5, 0, 1", "{1, 0.5, 0, 1, 1}"})
        EXPECT_EQ(Color::colorWithString(QString::fromLatin1(bad)), Color::clearColor()) << bad;
    // A number is read up to the first character that does not fit, and values above 1 are kept.
    EXPECT_FLOAT_EQ(float(Color::colorWithString(QStringLiteral(" {1.5x, 0.5, 0, 1}\n")).red()), 1.5f);

    EXPECT_EQ(Color::calibratedWhite(0.3, 1).arrayFromRGBAComponents(), (QVariantList{0.3, 0.3, 0.3, 1.0}));
    EXPECT_FALSE(Color::cmyk(0, 0, 0, 1).arrayFromRGBAComponents());
    EXPECT_FALSE(Color::colorWithArray(QVariantList{1, 0, 0}));
    EXPECT_FALSE(Color::colorWithArray(QVariant(QStringLiteral("{1, 0, 0, 1}"))));
    const auto red = Color::colorWithArray(QVariantList{1, 0, 0, 0.85});
    ASSERT_TRUE(red);
    const QVariantList a = *red->arrayFromRGBAComponents();
    EXPECT_FLOAT_EQ(a[3].toFloat(), 0.85f);
    EXPECT_EQ(a[0].toDouble(), 1.0);
}

TEST(Color, HueLightnessSaturation)
{
    double h, l, s, v;
    hlsFromRGB(0.45, 0.45, 0.55, &h, &l, &s);
    EXPECT_DOUBLE_EQ(l, 0.5);
    EXPECT_NEAR(s, 0.1, 1e-9);
    hlsFromRGB(0.35, 0.35, 0.45, &h, &l, &s);
    EXPECT_DOUBLE_EQ(l, 0.4);
    // The divisor is 2 - 0.45 - 0.35 = 1.2; dividing by the plain sum 0.8 would give 0.125.
    EXPECT_NEAR(s, 0.1 / 1.2, 1e-9); // lightness 0.4 is not below 0.4
    struct Hue { double r, g, b, hue; };
    // Hue is a fraction of a full turn, so magenta at 300 degrees is 5/6 and not a negative value.
    for (const Hue &c : {Hue{1, 0, 0, 0}, Hue{0, 1, 0, 1.0 / 3}, Hue{0, 0, 1, 2.0 / 3}, Hue{1, 0, 1, 5.0 / 6}}) {
        hsvFromRGB(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.hue, 1e-12);
        EXPECT_DOUBLE_EQ(v, 1.0);
    }
    hsvFromRGB(0.2, 0.2, 0.2, &h, &s, &v);
    // Grey has no hue; both hue and saturation are reported as 0.
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 0.0f);
}

TEST(Color, LuminanceAndContrast)
{
    // Red and green weigh 0.2126 + 0.7152 = 0.9278, applied to the components as they are, without
    // gamma.
    EXPECT_NEAR(luminanceOfColor(Color::calibratedRGB(1, 1, 0)), 0.9278f, 1e-4);
    EXPECT_TRUE(isLightColor(Color::calibratedRGB(1, 1, 0)));
    EXPECT_FALSE(isLightColor(Color::calibratedRGB(1, 0, 0)));
    EXPECT_FALSE(isLightColor(Color::calibratedWhite(0.6)));  // not strictly above 0.6
    EXPECT_TRUE(isLightColor(Color::calibratedWhite(0.61)));
    EXPECT_EQ(luminanceOfColor(std::nullopt), 0.0f);
    EXPECT_EQ(luminanceOfColor(Color::cmyk(0, 0, 0, 0)), 0.0f); // logged, counted as dark
    EXPECT_EQ(contrastingTextColor(Color::calibratedRGB(1, 1, 0)), Color::blackColor());
    EXPECT_EQ(contrastingTextColor(Color::calibratedRGB(0, 0, 0.5)), Color::whiteColor());
}

TEST(Color, EqualityNearnessAndAdjustments)
{
    // Components are compared after rounding to five decimals: 0.123451 and 0.123454 both become
    // 0.12345, while 0.123456 becomes 0.12346. The second pair lies closer together and still
    // differs.
    EXPECT_TRUE(Color::calibratedRGB(0.123451, 0, 0).isEqualToColor(Color::calibratedRGB(0.123454, 0, 0)));
    EXPECT_FALSE(Color::calibratedRGB(0.123454, 0, 0).isEqualToColor(Color::calibratedRGB(0.123456, 0, 0)));
    EXPECT_FALSE(Color::deviceRGB(0.5, 0.5, 0.5).isEqualToColor(Color::calibratedRGB(0.5, 0.5, 0.5)));
    const Color named = Color::named("System", "windowText", 0, 0, 0);
    // A named colour does not even equal itself, so equality cannot be used to look one up.
    EXPECT_FALSE(named.isEqualToColor(named));
    // Differences of 0.003 count as near and 0.01 does not; the colour spaces may differ.
    EXPECT_TRUE(Color::calibratedRGB(0.5, 0.5, 0.5).isNearColor(Color::deviceRGB(0.503, 0.5, 0.497)));
    EXPECT_FALSE(Color::calibratedRGB(0.5, 0.5, 0.5).isNearColor(Color::deviceRGB(0.51, 0.5, 0.5)));

    const Color bright = Color::calibratedRGB(0.5, 0.25, 0.0).colorByBrighteningWithAlpha(0.4);
    EXPECT_EQ(bright.space(), Color::Space::CalibratedRGB);
    EXPECT_NEAR(bright.red(), 0.6, 1e-6); // brightness 0.5 -> 0.6, same hue and saturation
    EXPECT_NEAR(bright.green(), 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(bright.alpha(), 0.4);
    // When brightening would overshoot, the brightness stays at 0.95 rather than being cut to 1.
    EXPECT_NEAR(Color::calibratedRGB(0.95, 0.2, 0.2).colorByBrighteningWithAlpha(1).red(), 0.95, 1e-6); // would pass 1

    // Scaling multiplies the three colour components, leaves alpha alone and moves the result to
    // the device space.
    const Color scaled = Color::calibratedRGB(0.6, 0.4, 0.2, 0.5).colorAdjustingColorBy(2.0);
    EXPECT_EQ(scaled.space(), Color::Space::DeviceRGB);
    EXPECT_NEAR(scaled.red(), 1.2, 1e-9); // not clamped
    EXPECT_DOUBLE_EQ(scaled.alpha(), 0.5);
    EXPECT_NEAR(Color::calibratedWhite(0.3).colorAdjustingColorBy(0.5).blue(), 0.15, 1e-9);

    EXPECT_EQ(Color::calibratedRGB(0, 0, 0).colorSpaceString(), QStringLiteral("kCGColorSpaceModelRGB"));
    EXPECT_EQ(Color::pattern().colorSpaceString(), QStringLiteral("kCGColorSpaceModelPattern"));
    EXPECT_EQ(named.colorSpaceString(), QStringLiteral("kCGColorSpaceModelUnknown"));
    // CMYK components can still be read as RGB one by one, though the text and array forms refuse
    // such a colour.
    EXPECT_NEAR(Color::cmyk(0, 1, 1, 0).red(), 1.0, 1e-9);
    EXPECT_NEAR(Color::lab(100, 0, 0).green(), 1.0, 1e-3);
}
