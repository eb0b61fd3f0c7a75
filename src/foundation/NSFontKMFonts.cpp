/*
 * Each choice pairs a size with either a weight for systemFontOfSizeWeight or a face name for
 * fontWithNameSize. _fontSizeAdjuster returns its argument, so the dynamic flag changes no size;
 * another rule put there would reach every choice except condensedKMFontOfSizeDynamic.
 */
#include "foundation/NSFontKMFonts.h"

#include "foundation/SystemFonts.h"

namespace {

qreal adjusted(qreal size, bool dynamic)
{
    return dynamic ? _fontSizeAdjuster(size) : size;
}

// Weights by their names in the font table; "ultra light" is lighter than "thin".
constexpr QFont::Weight kUltraLight = QFont::Thin;
// Qt orders Thin (100) below ExtraLight (200), so the names cross over: kThin must stay the
// heavier of the two constants.
constexpr QFont::Weight kThin = QFont::ExtraLight;

} // namespace

qreal _fontSizeAdjuster(qreal size)
{
    return size;
}

QFont condensedKMFontOfSizeDynamic(qreal size, bool /*dynamic*/)
{
    return systemFontOfSize(size);
}

QFont boldCondensedKMFontOfSizeDynamic(qreal size, bool dynamic)
{
    return fontWithNameSize(QStringLiteral("HelveticaNeue-CondensedBold"), adjusted(size, dynamic));
}

QFont regularUsedForSmallKMFontOfSizeDynamic(qreal size, bool dynamic)
{
    return systemFontOfSizeWeight(adjusted(size, dynamic), QFont::Normal);
}

QFont kmFontOfSizeDynamic(qreal size, bool dynamic)
{
    return systemFontOfSizeWeight(adjusted(size, dynamic), QFont::Light);
}

QFont ultraLightKMFontOfSizeDynamic(qreal size, bool dynamic)
{
    return systemFontOfSizeWeight(adjusted(size, dynamic), kUltraLight);
}

QFont thinKMFontOfSizeDynamic(qreal size, bool dynamic)
{
    return systemFontOfSizeWeight(adjusted(size, dynamic), kThin);
}

QFont boldKMFontOfSizeDynamic(qreal size, bool dynamic)
{
    // Medium (500) is one step under the DemiBold (600) of bolderKMFontOfSizeDynamic; neither
    // weight reaches QFont::Bold (700).
    return systemFontOfSizeWeight(adjusted(size, dynamic), QFont::Medium);
}

QFont bolderKMFontOfSizeDynamic(qreal size, bool dynamic)
{
    return systemFontOfSizeWeight(adjusted(size, dynamic), QFont::DemiBold);
}

QFont boldItalicKMFontOfSizeDynamic(qreal size, bool /*dynamic*/)
{
    return fontWithNameSize(QStringLiteral("HelveticaNeue-Italic"), _fontSizeAdjuster(size));
}

QFont italicKMFontOfSizeDynamic(qreal size, bool dynamic)
{
    return fontWithNameSize(QStringLiteral("HelveticaNeue-LightItalic"), adjusted(size, dynamic));
}
