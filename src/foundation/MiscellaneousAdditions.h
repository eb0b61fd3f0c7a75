// Titles for copies of items.
#pragma once

#include <QString>

// "Plan" -> "Plan Copy" -> "Plan Copy 2" -> "Plan Copy 3"; the copy word is the localized "Copy".
// The empty title stays empty.
QString uniqueCopyOfString(const QString &title);
