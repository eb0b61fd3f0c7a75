// What a folder tree holds at one moment: its collection folders and their item files, read.
// Immutable once handed out.
#pragma once

#include "platform/syscalendar/ParsedItem.h"

#include <QColor>
#include <QString>
#include <map>
#include <memory>

namespace km::syscal {

struct ItemEntry {
    QString fileName;
    FileStamp stamp; // of the reading in `file`
    std::shared_ptr<const ParsedFile> file;
    Rare<FileStamp> failedStamp; // the version that failed to read (warned once); mostly none
    qint64 ctimeNs = 0;    // change time of the reading (0: unknown, not compared)
    qint64 readAtNs = 0;   // when it was read (wall clock), for the index's racy-stamp test
};

struct FolderState {
    QString name;
    QString path;
    QString displayName;
    QColor color;
    bool writable = false;
    bool hasEvents = false;
    bool hasTodos = false;
    std::shared_ptr<const std::map<QString, ItemEntry>> items; // by file name
};

struct TreeSnapshot {
    QString root;
    bool exists = false;
    std::map<QString, FolderState> folders; // by folder name
};

} // namespace km::syscal
