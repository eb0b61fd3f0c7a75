// Colours as the program stores and compares them: a small colour value with its colour space,
// the stored forms (RGBA array, brace text "{r, g, b, a}", hex text "#RRGGBB"), colour math and
// the comparison and adjustment helpers every view and sync service uses.
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <optional>

namespace km {

class Color {
public:
    enum class Space { CalibratedRGB, DeviceRGB, CalibratedWhite, DeviceWhite, CMYK, Lab, Named, Pattern };

    // Colour-space model numbers.
    enum Model : int {
        ModelUnknown = -1, ModelMonochrome = 0, ModelRGB = 1, ModelCMYK = 2, ModelLab = 3,
        ModelDeviceN = 4, ModelIndexed = 5, ModelPattern = 6,
    };

    // Opaque black.
    Color() = default;

    static Color calibratedRGB(double r, double g, double b, double a = 1.0);
    static Color deviceRGB(double r, double g, double b, double a = 1.0);
    static Color calibratedWhite(double w, double a = 1.0);
    static Color deviceWhite(double w, double a = 1.0);
    static Color cmyk(double c, double m, double y, double k, double a = 1.0);
    // CIE L*a*b* (D50), L 0 to 100.
    static Color lab(double l, double aStar, double bStar, double alpha = 1.0);
    // A catalogue colour (a palette role, for example) and the RGB value it stands for now.
    static Color named(const QString &catalogue, const QString &name, double r, double g, double b, double a = 1.0);
    static Color pattern();
    static Color blackColor() { return calibratedWhite(0.0, 1.0); }
    static Color whiteColor() { return calibratedWhite(1.0, 1.0); }
    static Color clearColor() { return calibratedWhite(0.0, 0.0); }
    // Calibrated RGB from a QColor's RGB value.
    static Color fromQColor(const QColor &c);

    Space space() const { return m_space; }
    QString catalogueName() const { return m_catalogue; }
    QString colorName() const { return m_name; }
    // The colour's own components: 2 (white, alpha), 4 (RGB or Lab, alpha), 5 (CMYK, alpha), 0 (pattern).
    int numberOfComponents() const;
    double component(int i) const { return m_c[i]; }

    int colorSpaceModel() const;
    QString colorSpaceString() const;
    bool canProvideRGBComponents() const;
    // Components in RGB; a colour of another model is first converted to device RGB.
    double red() const;
    double green() const;
    double blue() const;
    double alpha() const { return m_alpha; }
    // RGB model: the four components; monochrome: white three times and alpha; else none.
    std::optional<QVariantList> arrayFromRGBAComponents() const;
    // "{%0.3f, %0.3f, %0.3f, %0.3f}" when the colour can give RGB components, else "".
    QString stringFromColor() const;
    // "#%02X%02X%02X" (components clamped to 0..1, times 255, truncated) or "".
    QString hexStringFromColor() const;

    // Brace text to calibrated RGB; the clear colour for anything else.
    static Color colorWithString(const QString &text);
    // Six hex digits (with "#" or "0x" before, blanks around) to calibrated RGB; black otherwise.
    static Color colorWithKMHexString(const QString &text);
    // Exactly four numbers (read at single precision) to calibrated RGB; none otherwise.
    static std::optional<Color> colorWithArray(const QVariantList &array);
    static std::optional<Color> colorWithArray(const QVariant &value);
    // Opaque colour of three random() draws (red, blue, green in the order drawn).
    static Color randomColor();

    // Same colour space and the four components equal after rounding to five decimals; never for
    // named colours.
    bool isEqualToColor(const Color &other) const;
    // Red, green and blue times 255, truncated, differ by at most 1 each.
    bool isNearColor(const Color &other) const;
    // Brightness up by 0.1 (when it stays below 1) with the given alpha, in calibrated RGB.
    Color colorByBrighteningWithAlpha(double alpha) const;
    // Red, green and blue times factor (not clamped), alpha kept, in device RGB.
    Color colorAdjustingColorBy(double factor) const;

    // For painting: the RGB value, clamped to 0..1.
    QColor toQColor() const;

    // Exact equality of space and components (not the platform comparison above).
    friend bool operator==(const Color &a, const Color &b);

private:
    Color(Space s, std::initializer_list<double> comps, double alpha);
    void toRGB(double &r, double &g, double &b) const;

    Space m_space = Space::CalibratedWhite;
    double m_c[4] = {0, 0, 0, 0};
    double m_alpha = 1.0;
    QString m_catalogue, m_name;
};

} // namespace km

Q_DECLARE_METATYPE(km::Color)

// Colour math.
double minOfThree(double a, double b, double c);
double maxOfThree(double a, double b, double c);
void hlsFromRGB(double r, double g, double b, double *h, double *l, double *s);
void hsvFromRGB(double r, double g, double b, double *h, double *s, double *v);
// 0 for no colour; the white value of a grey; the weighted RGB sum for RGB colours; else 0 with a
// warning.
float luminanceOfColor(const std::optional<km::Color> &color);
bool isLightColor(const std::optional<km::Color> &color);
// Black on light colours, white on the others.
km::Color contrastingTextColor(const std::optional<km::Color> &color);

// The contrast ratio of two colours, as the accessibility guidelines define it (1 to 21; alpha
// is not counted).
double contrastRatio(const QColor &a, const QColor &b);
// The text colour as it is where it reads on the background with at least the ratio; otherwise the
// same colour mixed towards black or white (whichever the background needs) until it does.
QColor readableTextColor(const QColor &text, const QColor &background, double ratio = 4.5);
// The background the item lists draw their rows on, in the light and the dark appearance.
QColor listBackgroundColor(bool darkAppearance);
// A colour in the process-wide device-RGB colour space.
km::Color deviceRGBColorRef(float r, float g, float b, float a);
