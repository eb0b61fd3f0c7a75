// The system font and named faces: every font the interface uses comes from here.
#pragma once

#include <QFont>
#include <QString>

// The system font of the size (points), at its own weight.
QFont systemFontOfSize(qreal size);
// The system font of the size at the weight.
QFont systemFontOfSizeWeight(qreal size, QFont::Weight weight);
// The face named by its PostScript name ("HelveticaNeue-LightItalic": family, then width, weight
// and slant words) at the size. A family that is not installed gives the system family with the
// face's width, weight and slant, so a face is never missing.
QFont fontWithNameSize(const QString &name, qreal size);
