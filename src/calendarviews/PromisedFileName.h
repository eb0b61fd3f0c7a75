// The name of the file a dragged row promises: its title, cut to its first 249 characters when
// longer than 250, with the extension. Path separators become "-", so the name never leaves the
// drop folder.
#pragma once

#include <QString>

QString promisedFileNameForTitle(const QString &title, const QString &extension);
