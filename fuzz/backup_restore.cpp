// Backup restore: a file handed to the restore as an archive (or a plain database file). The first
// byte picks the input: 0 the bytes themselves; else a backup archive made from the target's store
// at start, damaged at the places the rest names ((position high, position low, value) triples),
// so that the entry checks, the extraction and the reopening are reached. Archives the restores
// leave (their safety copies) are removed after each input.
#include "CalendarStoreFuzzSupport.h"
#include "store/KMCalCalendarStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstddef>
#include <cstdint>

namespace {

struct Made {
    QByteArray archive;
    QString folder;
};

const Made &made()
{
    static const Made m = [] {
        Made out;
        km::Error error;
        const QString path = KMCalCalendarStore::archiveDatabaseDeletingOriginalAutomaticBackupBackupAllData(false, false, true, &error);
        if (path.isEmpty())
            return out;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.archive = f.readAll();
        out.folder = QFileInfo(path).absolutePath();
        QFile::remove(path);
        return out;
    }();
    return m;
}

void removeArchives(const QString &folder)
{
    if (folder.isEmpty())
        return;
    for (const QFileInfo &f : QDir(folder).entryInfoList({QStringLiteral("*.zip")}, QDir::Files))
        QFile::remove(f.absoluteFilePath());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static KMCalCalendarStore *store = fuzz::openDefaultCalendarStore("fuzz_backup_restore");
    static const QString input = fuzz::folder() + QStringLiteral("/restore-input.zip");
    if (!store || size < 1 || size > 128 * 1024)
        return 0;
    const Made &base = made();
    QByteArray bytes;
    if (data[0] == 0 || base.archive.isEmpty()) {
        bytes = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    } else {
        bytes = base.archive;
        for (size_t i = 1; i + 2 < size; i += 3)
            bytes[qsizetype((size_t(data[i]) << 8 | data[i + 1]) % size_t(bytes.size()))] = char(data[i + 2]);
    }
    QFile f(input);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return 0;
    f.close();
    km::Error error;
    (void)KMCalCalendarStore::restoreDatabaseCompletionHandler(input, {}, &error);
    QFile::remove(input);
    removeArchives(base.folder);
    return 0;
}
