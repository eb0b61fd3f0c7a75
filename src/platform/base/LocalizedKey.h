// L: the text of a strings-table key written as a UTF-8 literal (KMLocalizedString), for the files
// that show many texts.
#pragma once

#include "platform/base/KMLocalizedString.h"

inline QString L(const char *key) { return KMLocalizedString(QString::fromUtf8(key)); }
