// Substring tests.
#pragma once

#include <QString>

// Case-sensitive containment; an empty argument gives false.
bool contains(const QString &text, const QString &part);
// Anchored at the start (end), case- and diacritic-insensitive; an empty argument gives false.
bool hasCaseInsensitivePrefix(const QString &text, const QString &prefix);
bool hasCaseInsensitiveSuffix(const QString &text, const QString &suffix);
// The text without the prefix (case-sensitive, removed once); the text itself otherwise.
QString stringByRemovingPrefix(const QString &text, const QString &prefix);
