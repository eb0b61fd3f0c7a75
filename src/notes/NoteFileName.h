// The name of the file a dragged note becomes: the title as one file name (no "/", "..", NUL,
// control characters or leading "."), at most 255 UTF-8 bytes with the extension, the localized
// "New Note" for a title with nothing left.
#pragma once

#include <QString>

namespace km::notes {
QString noteFileNameForTitle(const QString &title, const QString &extension);
} // namespace km::notes
