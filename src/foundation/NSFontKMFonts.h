// The interface's one font family, chosen by weight. Sizes are points; with `dynamic` the size
// first passes through _fontSizeAdjuster. Qt fonts take any weight, so the weighted system font
// serves every choice except the named faces (which fall back as fontWithNameSize says).
#pragma once

#include <QFont>

// The plain system font (not a condensed face); never adjusted.
QFont condensedKMFontOfSizeDynamic(qreal size, bool dynamic);
// The face "HelveticaNeue-CondensedBold".
QFont boldCondensedKMFontOfSizeDynamic(qreal size, bool dynamic);
QFont regularUsedForSmallKMFontOfSizeDynamic(qreal size, bool dynamic); // regular
QFont kmFontOfSizeDynamic(qreal size, bool dynamic);                    // light
QFont ultraLightKMFontOfSizeDynamic(qreal size, bool dynamic);          // ultra light
QFont thinKMFontOfSizeDynamic(qreal size, bool dynamic);                // thin
QFont boldKMFontOfSizeDynamic(qreal size, bool dynamic);                // medium
QFont bolderKMFontOfSizeDynamic(qreal size, bool dynamic);              // semibold
// The face "HelveticaNeue-Italic"; the size is always adjusted, whatever the flag.
QFont boldItalicKMFontOfSizeDynamic(qreal size, bool dynamic);
// The face "HelveticaNeue-LightItalic".
QFont italicKMFontOfSizeDynamic(qreal size, bool dynamic);

// The size for the user's text size preference: the size itself.
qreal _fontSizeAdjuster(qreal size);
