// Where log files live, how they are named, which ones belong to this program and how they sort.
//
// Names: "<bundle id> <creation minute in GMT as yyyy-MM-dd HH-mm>.log"; a retired file carries
// ".archived" before ".log"; a second file of the same minute gets " 2", " 3", ... before ".log".
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class TornelLogFileManagerDefault {
public:
    TornelLogFileManagerDefault(const QString &logsDirectory, const QString &bundleIdentifier,
                                const QString &appGroupIdentifier);

    QString logsDirectory() const { return m_dir; }
    QString bundleIdentifier() const { return m_bundleId; }
    int maximumNumberOfLogFiles() const { return m_maxFiles; }
    void setMaximumNumberOfLogFiles(int n) { m_maxFiles = n > 0 ? n : 1; }
    bool filterLogFilesToBundleID() const { return m_filter; }
    void setFilterLogFilesToBundleID(bool on) { m_filter = on; }

    // "yyyy-MM-dd HH-mm" of a UTC time, as in file names.
    static QString fileNameDate(const QDateTime &utc);
    static QDateTime parseFileNameDate(const QString &text);

    // Begins with the bundle identifier or the app-group identifier, and ends with ".log".
    bool isRelatedLogFile(const QString &fileName) const;
    // Full paths of the related files in the folder's own order; an unreadable folder gives none.
    QStringList unsortedRelatedLogFilePaths() const;
    // The same, ascending by prefix and then by the date in the name.
    QStringList allSortedLogFilePaths() const;
    // The files the logger may roll and delete: related and, with the filter on, beginning with
    // the bundle identifier and a space; sorted as above (oldest first).
    QStringList ownLogFilePaths() const;

    // Creates the folder if needed (readable by the user only) and a new empty log file named
    // for `nowUtc`; then deletes the
    // oldest own files beyond the maximum. Returns the path, or empty on failure.
    QString createNewLogFile(const QDateTime &nowUtc);
    // Deletes the oldest own files so that at most the maximum remain; `keep` is never deleted.
    void deleteOldLogFiles(const QString &keep = {});
    // The path a retired file gets (".archived" before ".log").
    static QString archivedPath(const QString &path);
    static bool isArchived(const QString &path);
    // Creation time from the name (invalid when unreadable).
    static QDateTime creationDateOf(const QString &path);

private:
    QString m_dir;
    QString m_bundleId;
    QString m_groupId;
    int m_maxFiles = 8;
    bool m_filter = true;
};
