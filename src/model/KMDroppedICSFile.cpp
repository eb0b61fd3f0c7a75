/*
 * Turns an item's title into a usable ".ics" file name and writes the calendar data, either under
 * a free name in a drop folder or to an exact path. Failures come back as an empty path or false,
 * with the reason in the optional error.
 */
#include "KMDroppedICSFile.h"

#include "foundation/FileManagerExpanded.h"
#include "foundation/FilenameExtensionsTornel.h"

#include <QDir>
#include <QFileInfo>

namespace km::model {

namespace {

const QString kExtension = QStringLiteral(".ics");
// Room left under the 255-byte name limit for the extension and a "-N" suffix.
constexpr qsizetype kMaxStemBytes = 200;

void setError(km::Error *error, const QString &text)
{
    if (error)
        *error = km::Error::make(km::files::kCocoaErrorDomain, km::files::WriteUnknownError, text);
}

} // namespace

QString droppedICSFileNameForTitle(const QString &title, const QString &fallback)
{
    QString stem = title;
    // Separators become dashes before the general clean-up, so "a/b" keeps both halves as "a-b".
    stem.replace(u'/', u'-').replace(u'\\', u'-');
    stem = sanitizeFileNameString(stem);
    // A leading dot would hide the file in the drop folder.
    while (stem.startsWith(u'.'))
        stem.remove(0, 1);
    // The limit counts UTF-8 bytes, not characters: 100 euro signs take 300 bytes and are cut to
    // 66, which take 198. With ".ics", a stem of 200 bytes gives 204.
    while (stem.toUtf8().size() > kMaxStemBytes) {
        stem.chop(1);
        // Removing the low half of a surrogate pair would leave an invalid lone high half, so that
        // goes too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    // Titles such as "..." or plain blanks end up here. The fallback is used exactly as passed, so
    // it must already be a valid file name.
    if (stem.trimmed().isEmpty())
        stem = fallback;
    return stem + kExtension;
}

QString writeDroppedICSFile(const QString &folder, const QString &title, const QString &fallback,
                            const QByteArray &data, km::Error *error)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        setError(error, QStringLiteral("The drop location %1 is not a folder").arg(folder));
        return {};
    }
    const QString wanted = QDir(folder).filePath(droppedICSFileNameForTitle(title, fallback));
    return ::createFileAtUniquePath(wanted, data, error);
}

bool writeICSFileAtPath(const QString &path, const QByteArray &data, km::Error *error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("No file to write"));
        return false;
    }
    return km::files::writeAtomically(path, data, error);
}

} // namespace km::model
