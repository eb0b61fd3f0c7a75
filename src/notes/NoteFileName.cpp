/*
 * Builds a file name from a note title by filtering characters, trimming the ends and then cutting
 * to the byte limit.
 */
#include "notes/NoteFileName.h"

#include "platform/base/KMLocalizedString.h"

namespace km::notes {

QString noteFileNameForTitle(const QString &title, const QString &extension)
{
    QString stem;
    stem.reserve(title.size());
    for (QChar c : title) {
        if (c == u'/' || c == u'\\')
            stem += u'-';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Control
                 && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            stem += c;
    }
    // One pass is not enough: "...." first becomes ".." and only then ".".
    while (stem.contains(QLatin1String("..")))
        stem.replace(QLatin1String(".."), QLatin1String("."));
    while (stem.startsWith(u'.') || stem.startsWith(u' '))
        stem.remove(0, 1);
    while (stem.endsWith(u' '))
        stem.chop(1);
    if (stem.isEmpty())
        stem = KMLocalizedString(QStringLiteral("New Note"));
    const QString suffix = QLatin1Char('.') + extension;
    // The limit counts UTF-8 bytes: with "html" the suffix takes 5, leaving 250.
    const qsizetype limit = 255 - suffix.toUtf8().size();
    while (stem.toUtf8().size() > limit) {
        stem.chop(1);
        // Never leaves half a surrogate pair.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + suffix;
}

} // namespace km::notes
