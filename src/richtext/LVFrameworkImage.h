// The library's own images, by resource name (":/LVRichText/<name>.png", made at twice their
// size in points: the images carry a device pixel ratio of 2).
#pragma once

#include "richtext/LVRichTextExport.h"

#include <QImage>
#include <QString>

// Null when the library holds no image of that name.
LVRICHTEXT_EXPORT QImage frameworkImage(const QString &name);
