// The index of a folder tree kept between runs: every folder's look and every file's stamp,
// change time and reading. Written whole to a temporary file and renamed; a file that is not a
// complete index of this format, root and default zone is not used (the folders are read).
#pragma once

#include "platform/syscalendar/TreeSnapshot.h"

#include <QString>
#include <memory>

namespace km::syscal {

// The index file of a root inside dir (one file per root, named by a hash of it).
QString treeIndexPath(const QString &dir, const QString &root);

bool writeTreeIndex(const QString &path, const TreeSnapshot &snapshot);
// Null when the file is missing, damaged, of another format, root or default zone. Readings
// whose stamp or change time lie within the filesystem's timestamp granularity of when they were
// read come back without a stamp, so the next scan reads them again.
std::shared_ptr<TreeSnapshot> readTreeIndex(const QString &path, const QString &root);

} // namespace km::syscal
