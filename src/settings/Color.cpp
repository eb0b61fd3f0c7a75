/*
 * Holds a colour as components in its own colour space and converts it to RGB, text, arrays and
 * QColor on demand. Most conversions pass through toRGB, while colorSpaceModel decides which
 * colours may be written as text or weighed for luminance. Parsing goes the other way and yields
 * calibrated RGB, with a fixed fallback or no value for malformed input. The free functions at the
 * end work on plain numbers or QColor and choose text colours that stand out from a background.
 */
#include "settings/Color.h"

#include "platform/base/Log.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace km {

namespace {

// Leading number of a text, the way a lenient float reading takes it: blanks skipped, an
// optional sign, digits with one point, an optional exponent; no number gives 0.
float leadingFloat(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && text.at(i).isSpace())
        ++i;
    const int start = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    bool digits = false;
    // isDigit also accepts digits of other scripts, which would not survive toLatin1 below, hence
    // the ASCII limit.
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    // A lone sign or point has no digits and reads as 0.
    if (!digits)
        return 0.0f;
    // The exponent is taken only if a digit follows it: "2e1" reads as 20, but "2e" and "2e+" as
    // 2.
    int end = i;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        int j = i + 1;
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        const int expStart = j;
        while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128)
            ++j;
        if (j > expStart)
            end = j;
    }
    const QByteArray ascii = text.mid(start, end - start).toLatin1();
    return std::strtof(ascii.constData(), nullptr); // only digits, sign, '.', 'e': no locale issue
}

// The hex digits at the start of a two-character text; scanning stops at the first other one.
int scanHex(QStringView two)
{
    int v = 0;
    bool any = false;
    for (QChar ch : two) {
        // Only upper-case letters count, so the caller has to upper-case the text first. "1G"
        // gives 1 and "G1" gives 0.
        const int d = ch.isDigit() && ch.unicode() < 128 ? ch.unicode() - '0'
                      : (ch >= u'A' && ch <= u'F')       ? ch.unicode() - 'A' + 10
                                                         : -1;
        if (d < 0)
            break;
        v = v * 16 + d;
        any = true;
    }
    return any ? v : 0;
}

// Inverse of the L*a*b* curve: a cube, with a straight line near black. The two branches meet at
// 6/29, where both give about 0.00886.
double labF(double t)
{
    const double d = 6.0 / 29.0;
    return t > d ? t * t * t : 3.0 * d * d * (t - 4.0 / 29.0);
}

double srgbGamma(double c)
{
    // Negative inputs, which colours outside sRGB produce, take the linear branch, so pow never
    // sees a negative base.
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

void hsbToRGB(double h, double s, double v, double &r, double &g, double &b)
{
    if (s <= 0.0) {
        r = g = b = v;
        return;
    }
    // Hue 1 is the same red as hue 0; without the wrap it would land in a seventh sector and fall
    // to the default case. For h 0.5 with s and v at 1, the sector is 3 and the result (0, 1, 1),
    // cyan.
    double hh = h >= 1.0 ? 0.0 : h * 6.0;
    const int i = int(std::floor(hh));
    const double f = hh - i;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
}

// The caller must rule out mx == mn, which would divide by zero. For (1, 0, 0.5) the raw value is
// -0.5, or -0.083 after the division by 6, and the first loop lifts it to about 0.917.
double hue6(double r, double g, double b, double mx, double mn)
{
    const double d = mx - mn;
    double h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = 2.0 + (b - r) / d;
    else
        h = 4.0 + (r - g) / d;
    h /= 6.0;
    while (h < 0.0)
        h += 1.0;
    while (h > 1.0)
        h -= 1.0;
    return h;
}

} // namespace

Color::Color(Space s, std::initializer_list<double> comps, double alpha) : m_space(s), m_alpha(alpha)
{
    int i = 0;
    for (double c : comps)
        if (i < 4)
            m_c[i++] = c;
}

Color Color::calibratedRGB(double r, double g, double b, double a) { return Color(Space::CalibratedRGB, {r, g, b}, a); }
Color Color::deviceRGB(double r, double g, double b, double a) { return Color(Space::DeviceRGB, {r, g, b}, a); }
Color Color::calibratedWhite(double w, double a) { return Color(Space::CalibratedWhite, {w}, a); }
Color Color::deviceWhite(double w, double a) { return Color(Space::DeviceWhite, {w}, a); }
Color Color::cmyk(double c, double m, double y, double k, double a) { return Color(Space::CMYK, {c, m, y, k}, a); }
Color Color::lab(double l, double aStar, double bStar, double alpha) { return Color(Space::Lab, {l, aStar, bStar}, alpha); }
Color Color::pattern() { return Color(Space::Pattern, {}, 1.0); }

Color Color::named(const QString &catalogue, const QString &name, double r, double g, double b, double a)
{
    // The RGB values given here are what toRGB answers for the name; the catalogue is not looked
    // up.
    Color c(Space::Named, {r, g, b}, a);
    c.m_catalogue = catalogue;
    c.m_name = name;
    return c;
}

Color Color::fromQColor(const QColor &q)
{
    const QColor rgb = q.toRgb();
    return calibratedRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

// Alpha is counted in, so a grey has 2 and CMYK 5. colorAdjustingColorBy relies on 2 meaning grey.
int Color::numberOfComponents() const
{
    switch (m_space) {
    case Space::CalibratedWhite:
    case Space::DeviceWhite: return 2;
    case Space::CMYK: return 5;
    case Space::Pattern: return 0;
    default: return 4;
    }
}

int Color::colorSpaceModel() const
{
    switch (m_space) {
    case Space::CalibratedRGB:
    case Space::DeviceRGB: return ModelRGB;
    case Space::CalibratedWhite:
    case Space::DeviceWhite: return ModelMonochrome;
    case Space::CMYK: return ModelCMYK;
    case Space::Lab: return ModelLab;
    case Space::Pattern: return ModelPattern;
    // A named colour has usable RGB values, yet its model is unknown, so the text, array and
    // luminance functions treat it as not convertible.
    case Space::Named: return ModelUnknown;
    }
    return ModelUnknown;
}

QString Color::colorSpaceString() const
{
    switch (colorSpaceModel()) {
    case ModelUnknown: return QStringLiteral("kCGColorSpaceModelUnknown");
    case ModelMonochrome: return QStringLiteral("kCGColorSpaceModelMonochrome");
    case ModelRGB: return QStringLiteral("kCGColorSpaceModelRGB");
    case ModelCMYK: return QStringLiteral("kCGColorSpaceModelCMYK");
    case ModelLab: return QStringLiteral("kCGColorSpaceModelLab");
    case ModelDeviceN: return QStringLiteral("kCGColorSpaceModelDeviceN");
    case ModelIndexed: return QStringLiteral("kCGColorSpaceModelIndexed");
    case ModelPattern: return QStringLiteral("kCGColorSpaceModelPattern");
    default: return QStringLiteral("Not a valid color space");
    }
}

// Narrower than toRGB, which also converts CMYK, Lab and named colours; those three are refused
// here and so give empty text.
bool Color::canProvideRGBComponents() const
{
    const int m = colorSpaceModel();
    return m == ModelRGB || m == ModelMonochrome;
}

void Color::toRGB(double &r, double &g, double &b) const
{
    switch (m_space) {
    case Space::CalibratedRGB:
    case Space::DeviceRGB:
    case Space::Named:
        r = m_c[0]; g = m_c[1]; b = m_c[2];
        return;
    case Space::CalibratedWhite:
    case Space::DeviceWhite:
        r = g = b = m_c[0];
        return;
    case Space::CMYK:
        // Each ink darkens its channel and black darkens all three: (0, 0.5, 1) with black 0.2
        // gives (0.8, 0.4, 0).
        r = (1.0 - m_c[0]) * (1.0 - m_c[3]);
        g = (1.0 - m_c[1]) * (1.0 - m_c[3]);
        b = (1.0 - m_c[2]) * (1.0 - m_c[3]);
        return;
    case Space::Lab: {
        // L*a*b* (D50) -> XYZ -> linear sRGB (Bradford-adapted to D65) -> sRGB.
        const double fy = (m_c[0] + 16.0) / 116.0, fx = fy + m_c[1] / 500.0, fz = fy - m_c[2] / 200.0;
        const double x = 0.96422 * labF(fx), y = labF(fy), z = 0.82521 * labF(fz);
        const double lr = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
        const double lg = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
        const double lb = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
        // The results are not clamped, so a Lab colour outside sRGB can give values below 0 or
        // above 1.
        r = srgbGamma(lr); g = srgbGamma(lg); b = srgbGamma(lb);
        return;
    }
    case Space::Pattern:
        r = g = b = 0.0;
        return;
    }
}

double Color::red() const { double r, g, b; toRGB(r, g, b); return r; }
double Color::green() const { double r, g, b; toRGB(r, g, b); return g; }
double Color::blue() const { double r, g, b; toRGB(r, g, b); return b; }

std::optional<QVariantList> Color::arrayFromRGBAComponents() const
{
    switch (colorSpaceModel()) {
    case ModelRGB: return QVariantList{m_c[0], m_c[1], m_c[2], m_alpha};
    // The single grey value fills all three channels, so the array always has four entries and can
    // be read back by colorWithArray.
    case ModelMonochrome: return QVariantList{m_c[0], m_c[0], m_c[0], m_alpha};
    default: return std::nullopt;
    }
}

QString Color::stringFromColor() const
{
    if (!canProvideRGBComponents())
        return QString(QLatin1String(""));
    // The comma and blank between the numbers are what colorWithString splits on. Three decimals
    // are kept, so 1/3 comes back as 0.333.
    return QString::asprintf("{%0.3f, %0.3f, %0.3f, %0.3f}", red(), green(), blue(), m_alpha);
}

QString Color::hexStringFromColor() const
{
    if (!canProvideRGBComponents())
        return QString(QLatin1String(""));
    // Truncates rather than rounds: 0.5 gives 127, written 7F.
    auto byte = [](double v) { return int(std::clamp(v, 0.0, 1.0) * 255.0); };
    return QString::asprintf("#%02X%02X%02X", byte(red()), byte(green()), byte(blue()));
}

Color Color::colorWithString(const QString &text)
{
    QString t = text.trimmed();
    if (!t.startsWith(u'{') || !t.endsWith(u'}') || t.size() < 2)
        return clearColor();
    t = t.mid(1, t.size() - 2);
    // The separator must be a comma and one blank: "{1,0,0,1}" stays in one piece and gives the
    // clear colour. The numbers themselves are read leniently, so a part without digits counts as
    // 0.
    const QStringList parts = t.split(QStringLiteral(", "));
    if (parts.size() != 4)
        return clearColor();
    return calibratedRGB(leadingFloat(parts[0]), leadingFloat(parts[1]), leadingFloat(parts[2]), leadingFloat(parts[3]));
}

Color Color::colorWithKMHexString(const QString &text)
{
    // Upper-casing comes first because both the "0X" test and scanHex know only capitals.
    QString t = text.trimmed().toUpper();
    if (t.size() < 6)
        return blackColor();
    if (t.startsWith(QLatin1String("0X")))
        t = t.mid(2);
    if (t.startsWith(u'#'))
        t = t.mid(1);
    // Checked again once the prefixes are gone: "0xFFFF" passes the first length test, but only
    // four digits remain, so it gives black.
    if (t.size() != 6)
        return blackColor();
    const QStringView v(t);
    return calibratedRGB(scanHex(v.mid(0, 2)) / 255.0, scanHex(v.mid(2, 2)) / 255.0, scanHex(v.mid(4, 2)) / 255.0, 1.0);
}

std::optional<Color> Color::colorWithArray(const QVariantList &array)
{
    if (array.size() != 4)
        return std::nullopt;
    float c[4];
    // An element that does not convert to a number becomes 0 rather than rejecting the array.
    for (int i = 0; i < 4; ++i)
        c[i] = array[i].toFloat();
    return calibratedRGB(c[0], c[1], c[2], c[3]);
}

std::optional<Color> Color::colorWithArray(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return colorWithArray(value.toList());
}

Color Color::randomColor()
{
    // random() runs from 0 to 2^31 - 1, so both 0 and 1 can occur.
    const double red = double(random()) / 2147483647.0;
    const double blue = double(random()) / 2147483647.0;
    const double green = double(random()) / 2147483647.0;
    return calibratedRGB(red, green, blue, 1.0);
}

bool Color::isEqualToColor(const Color &other) const
{
    // A named colour equals nothing here, not even itself; operator== does compare names.
    if (m_space == Space::Named || other.m_space == Space::Named)
        return false;
    if (m_space != other.m_space)
        return false;
    // Five decimals are compared, so 0.500001 and 0.500004 count as equal. The spaces must still
    // match: a device grey never equals a calibrated one.
    auto r5 = [](double v) { return std::round(float(v) * 100000.0f) / 100000.0f; };
    return r5(red()) == r5(other.red()) && r5(green()) == r5(other.green()) && r5(blue()) == r5(other.blue()) &&
           r5(m_alpha) == r5(other.m_alpha);
}

bool Color::isNearColor(const Color &other) const
{
    // Compares truncated byte values and lets them differ by one: 0.5 (127) is near 0.505 (128)
    // but not 0.51 (130). Alpha and colour space play no part.
    auto near = [](double a, double b) { return std::abs(int(a * 255.0) - int(b * 255.0)) <= 1; };
    return near(red(), other.red()) && near(green(), other.green()) && near(blue(), other.blue());
}

Color Color::colorByBrighteningWithAlpha(double alpha) const
{
    double r, g, b;
    toRGB(r, g, b);
    double h, s, v;
    hsvFromRGB(r, g, b, &h, &s, &v);
    double brightness = v;
    // The step is taken only if it stays below 1: brightness 0.85 becomes 0.95, while 0.95 stays
    // as it is.
    if (brightness + 0.1 < 1.0)
        brightness += 0.1;
    double nr, ng, nb;
    hsbToRGB(h, s, brightness, nr, ng, nb);
    return calibratedRGB(nr, ng, nb, alpha);
}

Color Color::colorAdjustingColorBy(double factor) const
{
    // Greys scale their one component directly, yet the answer is device RGB in either case.
    // Nothing is clamped, so 0.7 with a factor of 2 gives 1.4.
    if (numberOfComponents() == 2) {
        const double grey = m_c[0] * factor;
        return deviceRGB(grey, grey, grey, m_alpha);
    }
    double r, g, b;
    toRGB(r, g, b);
    return deviceRGB(r * factor, g * factor, b * factor, m_alpha);
}

QColor Color::toQColor() const
{
    double r, g, b;
    toRGB(r, g, b);
    // Brings values from out-of-range Lab colours or large factors back into 0 to 1 before Qt gets
    // them.
    auto c = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(c(r), c(g), c(b), c(m_alpha));
}

// Exact comparison of the stored values, without the rounding isEqualToColor applies.
bool operator==(const Color &a, const Color &b)
{
    return a.m_space == b.m_space && std::equal(a.m_c, a.m_c + 4, b.m_c) && a.m_alpha == b.m_alpha &&
           a.m_catalogue == b.m_catalogue && a.m_name == b.m_name;
}

} // namespace km

double minOfThree(double a, double b, double c) { return std::min(a, std::min(b, c)); }
double maxOfThree(double a, double b, double c) { return std::max(a, std::max(b, c)); }

void hlsFromRGB(double r, double g, double b, double *h, double *l, double *s)
{
    const double mx = maxOfThree(r, g, b), mn = minOfThree(r, g, b);
    *l = (mx + mn) / 2.0;
    // Greys leave here, with hue and saturation 0, because the divisions below need a nonzero
    // spread; black and white would also make a saturation divisor zero.
    if (mx == mn) {
        *h = 0.0;
        *s = 0.0;
        return;
    }
    const double d = mx - mn;
    *s = *l < 0.4 ? d / (mx + mn) : d / (2.0 - mx - mn); // 0.4, not 0.5
    *h = km::hue6(r, g, b, mx, mn);
}

void hsvFromRGB(double r, double g, double b, double *h, double *s, double *v)
{
    const double mx = maxOfThree(r, g, b), mn = minOfThree(r, g, b);
    *v = mx;
    // As in hlsFromRGB, equal channels must leave before hue6 divides by their spread.
    if (mx == mn) {
        *h = 0.0;
        *s = 0.0;
        return;
    }
    *s = mx == 0.0 ? 0.0 : (mx - mn) / mx;
    *h = km::hue6(r, g, b, mx, mn);
}

// Weighs the channel values as they are, without the linearising step relativeLuminance takes. No
// colour, or a model other than grey or RGB, gives 0 and so counts as dark.
float luminanceOfColor(const std::optional<km::Color> &color)
{
    if (!color)
        return 0.0f;
    switch (color->colorSpaceModel()) {
    case km::Color::ModelMonochrome:
        return float(color->component(0));
    case km::Color::ModelRGB:
    case km::Color::ModelDeviceN:
        return 0.2126f * float(color->red()) + 0.7152f * float(color->green()) + 0.0722f * float(color->blue());
    default:
        KM_LOG_WARN(QStringLiteral("Can't properly evaluate luminance."));
        return 0.0f;
    }
}

// The limit itself is not light. Pure green weighs 0.7152 and gets black text from
// contrastingTextColor; pure red, at 0.2126, gets white.
bool isLightColor(const std::optional<km::Color> &color) { return luminanceOfColor(color) > 0.6f; }

km::Color contrastingTextColor(const std::optional<km::Color> &color)
{
    return isLightColor(color) ? km::Color::blackColor() : km::Color::whiteColor();
}

namespace {
// Undoes the sRGB curve for each channel before weighing, as the WCAG contrast formula requires.
// Alpha is ignored.
double relativeLuminance(const QColor &c)
{
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}
} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The order of the arguments does not matter. Equal colours give 1, and black on white gives
    // 1.05 / 0.05 = 21, the highest possible.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColor(const QColor &text, const QColor &background, double ratio)
{
    // An invalid colour is handed back untouched, as is one that already stands out enough.
    if (!text.isValid() || contrastRatio(text, background) >= ratio)
        return text;
    // Towards the end that the background stands farther from.
    const QColor end = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                                     : QColor(Qt::white);
    const QColor from = text.toRgb();
    // Moves a twentieth of the way at a time and returns the first mix that reaches the ratio,
    // which keeps the text as close to its own colour as these steps allow. The text's alpha is
    // kept but does not enter the ratio.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        QColor mixed = QColor::fromRgbF(float(from.redF() + (end.redF() - from.redF()) * t),
                                        float(from.greenF() + (end.greenF() - from.greenF()) * t),
                                        float(from.blueF() + (end.blueF() - from.blueF()) * t), from.alphaF());
        if (contrastRatio(mixed, background) >= ratio)
            return mixed;
    }
    // Reached when even pure black or white misses the ratio, as any ratio above 21 would; the
    // better of the two is answered.
    QColor last = end;
    last.setAlphaF(from.alphaF());
    return last;
}

QColor listBackgroundColor(bool darkAppearance) { return darkAppearance ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xef, 0xef, 0xef); }

km::Color deviceRGBColorRef(float r, float g, float b, float a) { return km::Color::deviceRGB(r, g, b, a); }
