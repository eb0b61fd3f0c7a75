/*
 * Edits texts in place: a guarded append, and a rewrite of image tags found by a regular
 * expression, with path work left to the path utilities.
 */
#include "foundation/XPlatAddtions.h"
#include "foundation/PathUtilities.h"

#include <QList>
#include <QRegularExpression>

void safeAppendString(QString &text, const QString &append)
{
    if (!append.isEmpty())
        text += append;
}

void convertImagePathsFromLocalToBase(QString &html, const QString &basePath)
{
    // The lookahead passes over sources starting with "http" in either case; group 1 is the source
    // up to the next quote.
    static const QRegularExpression pattern(
        QStringLiteral(R"(<img[^>]*src=[\"|\'](?!http)(.*?)[\"|\'][^>]*\/*>)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QRegularExpressionMatch> matches;
    for (auto it = pattern.globalMatch(html); it.hasNext();)
        matches.push_back(it.next());
    // Matches are collected first and replaced from the last to the first, since a replacement
    // changes the length and would shift the offsets of later matches.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch &m = matches[i];
        const QString fileName = km::path::lastPathComponent(m.captured(1));
        // A source naming a folder ("", ".", "..", "/") has no file to point at: leave the tag.
        if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
            || fileName == QLatin1String("/"))
            continue;
        const QString source = basePath.isEmpty()
                                   ? fileName
                                   : km::path::appendingPathComponent(
                                         km::path::appendingPathComponent(QStringLiteral("file://"), basePath), fileName);
        html.replace(m.capturedStart(0), m.capturedLength(0), QStringLiteral("<img src=\"%1\">").arg(source));
    }
}
