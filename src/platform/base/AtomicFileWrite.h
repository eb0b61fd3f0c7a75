#pragma once
// One way to replace a file's content so that it holds either its old bytes or all the new ones:
// a temporary file in the same folder, fsync, rename over the path, fsync of the folder.

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace km {

struct AtomicWriteOptions {
    enum class Temporary {
        Hidden,   // ".<name>.<hex>.tmp" (readers of the folder skip dot files)
        Suffixed, // "<name>.tmp-XXXXXX"
    };
    Temporary temporary = Temporary::Hidden;
    // Mode of a new file; a rewrite keeps the mode of the regular file it replaces.
    mode_t newFileMode = 0600;
    // The new file's mode is narrowed by the process's umask (hidden temporaries only).
    bool newFileModeHonoursUmask = false;
    // A symbolic link at the path: its target is written (the link stays) instead of the link
    // being replaced by a file; an existing file that is not writable is refused.
    bool followSymlinksAndRefuseReadOnly = false;
    // Called once half of the bytes are in the temporary file (tests kill the writer there).
    std::function<void()> halfWritten;
    // Called after the temporary is complete, just before the rename; false stops the write.
    std::function<bool()> beforeRename;
    // Set: the new file takes the path in one step with the file it replaces (renameat2
    // RENAME_EXCHANGE; RENAME_NOREPLACE where the path is free), and this is handed the status of
    // that file (nullptr: there was none). False puts that file back and stops the write; a file
    // that a third writer put at the path meanwhile stays there instead. May be called more than
    // once. Where the file system cannot exchange, it is handed the path's status just before a
    // plain rename.
    std::function<bool(const struct stat *replaced)> acceptReplaced;
};

struct AtomicWriteResult {
    enum Step { None, Create, Mode, Write, Close, Stopped, Rename };
    Step failedStep = None;
    int error = 0;              // errno of the failed step
    QString temporaryPath;      // the temporary file (removed when the write failed)
    QString writtenPath;        // the file written (the link's target when one was followed)
    struct stat written = {};   // the temporary's status, taken before the rename
    bool ok() const { return failedStep == None; }
};

AtomicWriteResult writeFileAtomically(const QString &path, const QByteArray &bytes,
                                      const AtomicWriteOptions &options = {});

} // namespace km
