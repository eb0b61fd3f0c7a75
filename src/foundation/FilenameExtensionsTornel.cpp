/*
 * Turns free text into a usable file name by dropping separators, shell-like special characters
 * and control characters, then limiting the UTF-8 length. The result can be empty, so callers need
 * their own fallback name.
 */
#include "foundation/FilenameExtensionsTornel.h"
#include "foundation/PathUtilities.h"
#include "foundation/StrictText.h"

QString sanitizeFileNameString(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '/' || u == '\\' || u == '?' || u == '%' || u == '*' || u == '|' || u == '"' || u == '<' || u == '>')
            continue;
        if (u < 0x20 || u == 0x7F)
            continue;
        out += c;
    }
    // Tested after the filter, because "./." becomes ".." only there.
    bool onlyDots = !out.isEmpty();
    for (QChar c : out)
        onlyDots = onlyDots && c == QLatin1Char('.');
    if (onlyDots)
        out.clear();
    // File names are at most 255 bytes: shorten on a character boundary, keeping a short extension.
    if (out.toUtf8().size() > 255) {
        const QString ext = km::path::pathExtension(out);
        const QString keep = !ext.isEmpty() && ext.size() <= 16 ? QStringLiteral(".") + ext : QString();
        QString stem = keep.isEmpty() ? out : out.left(out.size() - keep.size());
        // Measured in bytes: 300 letters "a" plus ".txt" are cut to 251 letters plus the
        // extension.
        while (!stem.isEmpty() && (stem + keep).toUtf8().size() > 255) {
            stem.chop(1);
            // Never leaves half a surrogate pair at the end.
            if (!stem.isEmpty() && stem.back().isHighSurrogate())
                stem.chop(1);
        }
        out = stem + keep;
    }
    return km::text::nonNull(out);
}
