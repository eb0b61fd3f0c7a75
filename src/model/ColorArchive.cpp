/*
 * Writes a colour as a space number, four component slots and an alpha, and rebuilds it by letting
 * the space number choose the factory. Encoding and decoding share the key names below, so both
 * must agree on what each slot holds in each space.
 */
#include "model/ColorArchive.h"

#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

namespace {

const QString kSpace = QStringLiteral("NSColorSpace");
const QString kAlpha = QStringLiteral("NSAlpha");
const QString kCatalog = QStringLiteral("NSCatalogName");
const QString kName = QStringLiteral("NSColorName");

QString componentKey(int i) { return QStringLiteral("NSComponent%1").arg(i); }

} // namespace

std::optional<km::Color> ColorArchive::decode(km::KeyedUnarchiver &coder)
{
    using S = km::Color::Space;
    const qint64 space = coder.decodeInt64(kSpace);
    double c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = coder.decodeDouble(componentKey(i));
    // An archive without an alpha key is read as fully opaque.
    const double a = coder.containsValueForKey(kAlpha) ? coder.decodeDouble(kAlpha) : 1.0;
    switch (static_cast<S>(space)) {
    case S::CalibratedRGB: return km::Color::calibratedRGB(c[0], c[1], c[2], a);
    case S::DeviceRGB: return km::Color::deviceRGB(c[0], c[1], c[2], a);
    case S::CalibratedWhite: return km::Color::calibratedWhite(c[0], a);
    case S::DeviceWhite: return km::Color::deviceWhite(c[0], a);
    case S::CMYK: return km::Color::cmyk(c[0], c[1], c[2], c[3], a);
    case S::Lab: return km::Color::lab(c[0], c[1], c[2], a);
    case S::Named:
        return km::Color::named(coder.decodeString(kCatalog), coder.decodeString(kName), c[0], c[1], c[2], a);
    case S::Pattern: return km::Color::pattern();
    }
    // Reached when the stored number matches no known space; the caller then gets no colour.
    return std::nullopt;
}

void ColorArchive::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeInt64(static_cast<qint64>(m_color.space()), kSpace);
    double c[4] = {0, 0, 0, 0};
    // A named colour stores its red, green and blue beside its two names, because decoding hands
    // all five to the factory.
    if (m_color.space() == km::Color::Space::Named) {
        c[0] = m_color.red();
        c[1] = m_color.green();
        c[2] = m_color.blue();
        coder.encodeString(m_color.catalogueName(), kCatalog);
        coder.encodeString(m_color.colorName(), kName);
    } else {
        // With two components n is 1, so only c[0] is filled and the other three slots are written
        // as 0.
        const int n = m_color.numberOfComponents() - 1;   // the last one is alpha
        for (int i = 0; i < n && i < 4; ++i)
            c[i] = m_color.component(i);
    }
    for (int i = 0; i < 4; ++i)
        coder.encodeDouble(c[i], componentKey(i));
    coder.encodeDouble(m_color.alpha(), kAlpha);
}
