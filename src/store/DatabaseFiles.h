// The database's files in the app-group container: the file set (the database and its SQLite
// companions, chosen by name prefix) and the one-time takeover of a previous-generation database.
#pragma once

#include "platform/base/Error.h"

#include <QString>
#include <QStringList>

namespace km::store {

class DatabaseFiles {
public:
    static inline const QString kDatabaseFileName = QStringLiteral("kmdb.almanderdata");
    static inline const QString kPreviousDatabaseFileName = QStringLiteral("kmm.almanderdata");

    // Full paths of the entries of folder whose names begin with prefix, in listing order. The
    // prefix is compared as text (never a pattern), so "kmdb.almanderdata" matches its "-wal" and
    // "-shm" companions and nothing else.
    static QStringList pathsWithPrefix(const QString &folder, const QString &prefix);

    // The same folder with "kmm.almanderdata" replaced by "kmdb.almanderdata" in the last component.
    static QString currentGenerationPathForPath(const QString &path);

    // Copies every file of the previous generation's set to the current generation's names: each to
    // a temporary name first; when all copies are complete and equal in size, renames them into
    // place. Any failure removes the copies made so far, leaves the originals, and answers false with
    // *error. copiedTo lists the final paths (for the log).
    static bool cloneDatabaseFileSet(const QStringList &sourcePaths, QStringList *copiedTo, km::Error *error);

    // Tests: makes the copy of the file with this index fail (-1: none).
    static void setFailingCopyIndexForTesting(int index);
};

} // namespace km::store
