// The index of a folder tree kept between runs: every folder's look and every file's stamp,
// change time and reading. Written whole to a temporary file and renamed; a file that is not a
// complete index of this format, root and default zone is not used (the folders are read).
#pragma once

#include "platform/syscalendar/TreeSnapshot.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QFile;

namespace km::syscal {

// The index file of a root inside dir (one file per root, named by a hash of it).
QString treeIndexPath(const QString &dir, const QString &root);

bool writeTreeIndex(const QString &path, const TreeSnapshot &snapshot);

// An index file whose header and folders' looks are read; the folders' readings come after.
class TreeIndexFile {
public:
    // Null when the file is missing, cut short, of another format, root or default zone.
    static std::unique_ptr<TreeIndexFile> open(const QString &path, const QString &root);
    ~TreeIndexFile();
    // The folders' titles, colours, write access and kinds; their items are null.
    const TreeSnapshot &looks() const;
    // The whole reading, the folders read side by side; null when any folder's part is damaged.
    std::shared_ptr<TreeSnapshot> readItems();

private:
    struct Section;
    TreeIndexFile();
    std::unique_ptr<QFile> m_file;
    QByteArray m_bytes;
    TreeSnapshot m_looks;
    std::vector<Section> m_sections;
};

// Null when the file is missing, damaged, of another format, root or default zone. Readings
// whose stamp or change time lie within the filesystem's timestamp granularity of when they were
// read come back without a stamp, so the next scan reads them again.
std::shared_ptr<TreeSnapshot> readTreeIndex(const QString &path, const QString &root);

} // namespace km::syscal
