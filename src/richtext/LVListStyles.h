// The list styles of the editor. A style's raw value is the marker format of its text list.
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QList>
#include <QString>
#include <optional>

enum class LVListStyles {
    none,
    box,
    check,
    circle,
    diamond,
    disc,
    hyphen,
    square,
    octal,
    loweralphaPeriod,
    loweralphaParenthesis,
    upperalphaPeriod,
    decimalPeriod,
    decimalParenthesis,
};

LVRICHTEXT_EXPORT QString rawValue(LVListStyles style);
// No style for a text that is none of the fourteen raw values.
LVRICHTEXT_EXPORT std::optional<LVListStyles> listStyleFromRawValue(const QString &raw);
// The twelve styles of the list menu, in menu order (neither none nor octal).
LVRICHTEXT_EXPORT const QList<LVListStyles> &listMenuStyles();
