// Zip archives (deflate entries) over libzip.
//
// Writing replaces the whole archive: libzip writes a temporary file beside the target and renames
// it over the target when everything is written, so a failed write leaves the old file as it was.
// Each entry's data comes from a callback run while the archive is written (one entry's data is in
// memory at a time).
//
// Reading opens with libzip's consistency checks, lists the entries and reads one entry's data,
// never more than a given number of bytes; a damaged entry (bad CRC, short data) is an error.
#pragma once

#include "platform/base/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace km::zip {

inline const QString kErrorDomain = QStringLiteral("KMZipArchiveErrorDomain");
enum ErrorCode : int {
    OpenError = 1,    // the archive cannot be opened or is not a consistent zip archive
    WriteError = 2,   // the archive cannot be written
    EntryError = 3,   // an entry cannot be read (damaged, too large, no such entry)
};

struct Entry {
    QString name;  // the path inside the archive, "/"-separated, UTF-8
    int level = 1; // deflate level 1 (fastest) to 9
    std::function<QByteArray()> data;
};

// Writes exactly these entries to path (replacing what it held); false and *error on failure.
bool writeArchive(const QString &path, const QList<Entry> &entries, km::Error *error = nullptr);

struct EntryInfo {
    qint64 index = 0;
    QString name;
    quint64 size = 0;           // uncompressed, as the directory states it
    quint64 compressedSize = 0;
    bool isDirectory = false;   // the name ends with "/"
    bool isSymlink = false;     // a Unix symbolic link entry
};

// An entry name that may name a file below an extraction folder: relative, "/"-separated, without
// empty, "." or ".." components, backslashes, NUL or control characters, and no drive letter.
bool isSafeEntryName(const QString &name);

class Reader {
public:
    ~Reader();
    Reader(Reader &&) noexcept;
    Reader &operator=(Reader &&) noexcept;

    // The archive at path, or nothing and *error when it cannot be opened or fails the checks.
    static std::optional<Reader> open(const QString &path, km::Error *error = nullptr);

    const QList<EntryInfo> &entries() const { return m_entries; }
    // The data of one entry, read to its end; nothing and *error when it is damaged or holds more
    // than maximumBytes.
    std::optional<QByteArray> data(qint64 index, qint64 maximumBytes, km::Error *error = nullptr) const;

private:
    struct Handle;
    explicit Reader(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
    QList<EntryInfo> m_entries;
};

} // namespace km::zip
