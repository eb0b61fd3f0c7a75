/*
 * Tests and trims the ends of strings; the case-insensitive tests fold both sides the same way
 * before comparing.
 */
#include "foundation/Substring.h"

namespace {

// Case and diacritics folded: canonical decomposition, combining marks dropped, case folded.
QString folded(const QString &s)
{
    // Decomposition splits "É" into "E" and a combining accent, so dropping the marks and folding
    // the case leaves "e".
    const QString d = s.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(d.size());
    for (QChar c : d)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

} // namespace

bool contains(const QString &text, const QString &part)
{
    // QString finds an empty string in any text, so an empty part is ruled out first.
    return !part.isEmpty() && text.contains(part);
}

bool hasCaseInsensitivePrefix(const QString &text, const QString &prefix)
{
    return !prefix.isEmpty() && folded(text).startsWith(folded(prefix));
}

bool hasCaseInsensitiveSuffix(const QString &text, const QString &suffix)
{
    return !suffix.isEmpty() && folded(text).endsWith(folded(suffix));
}

QString stringByRemovingPrefix(const QString &text, const QString &prefix)
{
    if (!prefix.isEmpty() && text.startsWith(prefix))
        return text.mid(prefix.size());
    return text;
}
