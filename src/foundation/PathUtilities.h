// Path texts with the platform's path-string rules: "/" separators, runs of "/" collapsed, no
// trailing "/" except for the root, the extension is what follows the last dot of the last component.
#pragma once

#include <QString>
#include <QStringList>

namespace km::path {

// base + "/" + component, runs of "/" collapsed, a trailing "/" dropped; an empty base gives the
// component (so cleaned).
QString appendingPathComponent(const QString &base, const QString &component);
// The components; an absolute path starts with the component "/". A trailing "/" adds nothing.
QStringList pathComponents(const QString &path);
// The inverse of pathComponents.
QString pathWithComponents(const QStringList &components);
// "~" and "~/..." become the home folder, "~user/..." that user's home; other paths are returned as given.
QString expandingTildeInPath(const QString &path);
// The last component ("/" for the root, empty for the empty path).
QString lastPathComponent(const QString &path);
// The path without its last component ("/" for a top-level absolute path).
QString deletingLastPathComponent(const QString &path);
// The text after the last dot of the last component; empty when there is none or the dot leads.
QString pathExtension(const QString &path);
// The path without "." and its extension.
QString deletingPathExtension(const QString &path);
// Runs of "/" collapsed and a trailing "/" dropped.
QString cleaned(const QString &path);

} // namespace km::path
