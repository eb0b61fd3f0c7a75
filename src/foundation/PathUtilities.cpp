/*
 * Handles paths purely as text. Apart from the home folder lookup for "~", nothing asks the file
 * system, so "." and ".." stay as they are and links are not followed. Most functions pass their
 * input through cleaned first, which lets them search for the last slash without handling doubled
 * or trailing ones.
 */
#include "foundation/PathUtilities.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace km::path {

// Copies character by character and skips a slash that follows a slash, so "//a//b/" becomes
// "/a/b".
QString cleaned(const QString &path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == QLatin1Char('/') && out.endsWith(QLatin1Char('/')))
            continue;
        out += c;
    }
    // The size test keeps the root "/" from being cut to nothing.
    if (out.size() > 1 && out.endsWith(QLatin1Char('/')))
        out.chop(1);
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}

// A leading slash in component does not restart at the root: "/a" and "/b" give "/a/b".
QString appendingPathComponent(const QString &base, const QString &component)
{
    if (base.isEmpty())
        return cleaned(component);
    if (component.isEmpty())
        return cleaned(base);
    return cleaned(base + QLatin1Char('/') + component);
}

QStringList pathComponents(const QString &path)
{
    QStringList out;
    if (path.startsWith(QLatin1Char('/')))
        out << QStringLiteral("/");
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out << piece;
    return out;
}

QString pathWithComponents(const QStringList &components)
{
    QString out;
    for (const QString &c : components)
        out = out.isEmpty() ? cleaned(c) : appendingPathComponent(out, c);
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}

QString expandingTildeInPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // For "~ann/x" the slash is at 4, so user is "ann" and rest is "/x". Without a slash, the
    // length -1 takes everything after the tilde.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    QString home;
    if (user.isEmpty()) {
        home = QDir::homePath();
    } else {
        const QByteArray name = QFile::encodeName(user);
        struct passwd pw;
        struct passwd *found = nullptr;
        char buf[4096];
        // A lookup error and an unknown user both give the path back unchanged.
        if (getpwnam_r(name.constData(), &pw, buf, sizeof buf, &found) != 0 || !found)
            return path;
        // The strings in pw point into buf, so the folder is decoded while buf is still in scope.
        home = QFile::decodeName(found->pw_dir);
    }
    return cleaned(home + rest);
}

QString lastPathComponent(const QString &path)
{
    const QString c = cleaned(path);
    if (c == QLatin1String("/"))
        return c;
    const qsizetype slash = c.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? c : c.mid(slash + 1);
}

QString deletingLastPathComponent(const QString &path)
{
    const QString c = cleaned(path);
    const qsizetype slash = c.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString(QLatin1String(""));
    if (slash == 0)
        return QStringLiteral("/");
    return c.left(slash);
}

QString pathExtension(const QString &path)
{
    const QString last = lastPathComponent(path);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 marks a hidden file, not an extension, so ".profile" has none.
    if (dot <= 0)
        return QString(QLatin1String(""));
    return last.mid(dot + 1);
}

QString deletingPathExtension(const QString &path)
{
    const QString c = cleaned(path);
    const QString ext = pathExtension(c);
    const QString last = lastPathComponent(c);
    // A name such as "a." has an empty extension yet still loses its dot, hence the second test.
    if (ext.isEmpty() && !last.endsWith(QLatin1Char('.')))
        return c;
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return c;
    // The tail is counted from the end of the whole path: for "/x/b.txt" that is 8 - (5 - 1) = 4,
    // leaving "/x/b".
    return c.left(c.size() - (last.size() - dot));
}

} // namespace km::path
