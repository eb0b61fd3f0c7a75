/*
 * Takes a file set over in two passes: cloneDatabaseFileSet copies each source to a temporary name
 * beside its target, and only once the whole set is copied and checked does it rename the
 * temporaries into place, so a failed copy leaves no partial set under the final names. The
 * sources are only read. The failing index is shared by the whole process and stays until it is
 * set again.
 */
#include "store/DatabaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace km::store {

namespace {
std::atomic<int> g_failingCopyIndex{-1};
const QString kTemporarySuffix = QStringLiteral(".takeover-tmp");
const QString kErrorDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr long long kFileWriteUnknownError = 512;

km::Error copyError(const QString &from, const QString &to, const QString &why)
{
    return km::Error(kErrorDomain, kFileWriteUnknownError,
                     {{km::Error::kLocalizedDescriptionKey,
                       QStringLiteral("Could not copy %1 to %2: %3").arg(from, to, why)},
                      {km::Error::kFilePathKey, from}});
}
} // namespace

void DatabaseFiles::setFailingCopyIndexForTesting(int index)
{
    g_failingCopyIndex = index;
}

QStringList DatabaseFiles::pathsWithPrefix(const QString &folder, const QString &prefix)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (name.startsWith(prefix))
            out << dir.filePath(name);
    }
    return out;
}

QString DatabaseFiles::currentGenerationPathForPath(const QString &path)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    // Replaces the name wherever it stands and keeps the rest: "kmm.almanderdata-wal" becomes
    // "kmdb.almanderdata-wal". A name without it comes back unchanged.
    name.replace(kPreviousDatabaseFileName, kDatabaseFileName);
    return QDir(info.path()).filePath(name);
}

bool DatabaseFiles::cloneDatabaseFileSet(const QStringList &sourcePaths, QStringList *copiedTo,
                                         km::Error *error)
{
    QStringList temporaries, finals;
    auto removeAll = [](const QStringList &paths) {
        for (const QString &p : paths)
            QFile::remove(p);
    };
    for (int i = 0; i < sourcePaths.size(); ++i) {
        const QString &source = sourcePaths[i];
        const QString target = currentGenerationPathForPath(source);
        const QString temporary = target + kTemporarySuffix;
        // QFile::copy does not overwrite, so a temporary left by an interrupted run must go first.
        QFile::remove(temporary);
        const bool copied = i != g_failingCopyIndex.load() && QFile::copy(source, temporary);
        if (!copied || QFileInfo(temporary).size() != QFileInfo(source).size()) {
            // The failed temporary joins the list before the clean-up, because a copy of the wrong
            // size is still on disk.
            temporaries << temporary;
            removeAll(temporaries);
            if (error)
                *error = copyError(source, temporary,
                                   copied ? QStringLiteral("size differs") : QStringLiteral("copy failed"));
            return false;
        }
        temporaries << temporary;
        finals << target;
    }
    for (int i = 0; i < temporaries.size(); ++i) {
        // QFile::rename does not replace an existing file either. A target already there ends the
        // takeover and is kept: only the finals before i, which this call put in place, are
        // removed.
        if (QFileInfo::exists(finals[i]) || !QFile::rename(temporaries[i], finals[i])) {
            removeAll(temporaries);
            removeAll(finals.mid(0, i));
            if (error)
                *error = copyError(temporaries[i], finals[i], QStringLiteral("rename failed"));
            return false;
        }
    }
    if (copiedTo)
        *copiedTo = finals;
    return true;
}

} // namespace km::store
