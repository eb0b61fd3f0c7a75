/*
 * Converts paths between absolute and base-relative form by editing lists of path components, with
 * a leading tilde expanded first.
 */
#include "foundation/RelativePath.h"
#include "foundation/PathUtilities.h"

QString absolutePathFromBaseDirPath(const QString &path, const QString &baseDirPath)
{
    if (path.startsWith(QLatin1Char('~')))
        return km::path::expandingTildeInPath(path);
    const QString base = km::path::expandingTildeInPath(baseDirPath);
    if (!path.startsWith(QLatin1Char('.')))
        return km::path::appendingPathComponent(base, path);
    QStringList baseParts = km::path::pathComponents(base);
    // Base "/a/b" with "../c" drops "b" and adds "c", giving "/a/c". A name such as ".hidden" also
    // comes this way and is added as an ordinary component.
    for (const QString &c : km::path::pathComponents(path)) {
        if (c == QLatin1String("..")) {
            if (baseParts.size() <= 1)
                return QString();
            baseParts.removeLast();
        } else if (c != QLatin1String(".")) {
            baseParts << c;
        }
    }
    return km::path::pathWithComponents(baseParts);
}

QString relativePathFromBaseDirPath(const QString &path, const QString &baseDirPath)
{
    QStringList mine = km::path::pathComponents(km::path::expandingTildeInPath(path));
    QStringList base = km::path::pathComponents(km::path::expandingTildeInPath(baseDirPath));
    while (!mine.isEmpty() && !base.isEmpty() && mine.front() == base.front()) {
        mine.removeFirst();
        base.removeFirst();
    }
    // Only what is left after the shared start counts: "/a/b/c" against "/a/d" leaves "b", "c" and
    // "d", so one ".." goes in front, giving "../b/c".
    for (qsizetype i = 0; i < base.size(); ++i)
        mine.prepend(QStringLiteral(".."));
    if (mine.isEmpty())
        return QStringLiteral("/");
    return km::path::pathWithComponents(mine);
}
