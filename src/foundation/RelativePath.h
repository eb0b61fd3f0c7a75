// Paths relative to a base folder.
#pragma once

#include <QString>

// The relative path made absolute against the base: "~..." expands the tilde; a path beginning
// with "." is walked component by component ("." skipped, ".." climbing); else base + path. Null
// when ".." would climb above the base's first component.
QString absolutePathFromBaseDirPath(const QString &path, const QString &baseDirPath);
// The absolute path relative to the base ("../" for each base component not shared); "/" when the
// two are equal.
QString relativePathFromBaseDirPath(const QString &path, const QString &baseDirPath);
