// File names from outside text.
#pragma once

#include <QString>

// The text with "/", "\", "?", "%", "*", "|", the double quote, "<" and ">" removed, and also
// control characters (NUL included). A name made only of dots becomes empty, and a name longer
// than 255 UTF-8 bytes is shortened (keeping a short extension), so the result is always a single
// file name inside its folder, or empty.
QString sanitizeFileNameString(const QString &text);
