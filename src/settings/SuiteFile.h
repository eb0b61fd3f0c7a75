// The shared preferences suite on disk: one XML property list (a dictionary) that both programs
// read and write, at Library/Preferences/<app-group identifier>.plist in the app-group container.
//
// Reads take no lock: a write replaces the file by rename, so a reader sees the old or the new
// file, never a mix. A write takes the lock file "<file>.lock", re-reads the file (so changes the
// other program made to other keys survive), applies its change, writes a temporary file beside
// it, syncs it to disk, renames it over the file and syncs the folder. A writer that dies
// mid-write leaves the previous file intact; its lock and temporary file are cleared by the next
// writer.
#pragma once

#include "platform/base/Error.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <mutex>

namespace km::settings {

class SuiteFile {
public:
    static inline const QString kErrorDomain = QStringLiteral("KMSettingsSuiteErrorDomain");
    enum ErrorCode : int { CorruptError = 1, LockError = 2, WriteError = 3, EncodeError = 4 };

    // <container root>/Library/Preferences/<app-group identifier>.plist
    static QString defaultPath();

    explicit SuiteFile(QString path);

    QString path() const { return m_path; }

    // The stored dictionary. A missing file is an empty suite. A file that cannot be read as a
    // dictionary property list gives the last content this object read or wrote (empty at first),
    // *error set and one error log line; it is kept, copied aside as "<file>.corrupt-<time>".
    QVariantMap read(km::Error *error = nullptr) const;

    // Under the lock: reads the file, lets change edit the dictionary and writes it back. A change
    // that leaves the file's bytes as they are writes nothing (no sync to disk). On success
    // *result holds what the file holds. On failure the file is unchanged.
    bool update(const std::function<void(QVariantMap &)> &change, km::Error *error = nullptr,
                QVariantMap *result = nullptr);

    // Replaces the whole content under the lock.
    bool replace(const QVariantMap &content, km::Error *error = nullptr);

    // Tests: called once the temporary file holds part of the new content, before it is synced
    // and renamed (a test kills its process there).
    static void setWriteInterruptHookForTesting(std::function<void()> hook);

private:
    // onDisk (when given) receives the bytes read, empty when there is no file.
    QVariantMap readLocked(bool *corrupt, km::Error *error, QByteArray *onDisk = nullptr) const;
    bool writeAtomically(const QByteArray &bytes, km::Error *error) const;
    void keepCorruptCopy() const;

    QString m_path;
    mutable std::mutex m_mutex; // guards m_lastGood and serialises this process's writers
    mutable QVariantMap m_lastGood;
    mutable bool m_corruptCopied = false;
};

} // namespace km::settings
