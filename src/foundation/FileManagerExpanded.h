// The shared folders of the app-group container and small file operations.
//
// Layout under the container root (km::appGroupContainerRoot(), $ALMANDER_CONTAINER_DIR in tests):
//   Library/                                   group library (never created here)
//   Library/Caches/                            caches folder, created when missing
//   Library/Application Support/               application support folder, created when missing
//   Library/Application Support/<main bundle id>/   documents folder, created on first use
#pragma once

#include "platform/base/Error.h"

#include <QString>
#include <QUrl>

// The main application's documents folder from before the shared container: the user's data folder
// ($XDG_DATA_HOME) and the main bundle identifier. Not created.
QString preSandboxAlmanderDocumentsDirectory();
QUrl _groupLibraryURL();
// Created (with intermediate folders) when nothing exists at the path; a failure is logged and the
// path returned all the same.
QString cachesDirectory();
QString applicationSupport();
// Computed and created once per process, then returned without touching the disk.
QString almanderDocumentsDirectory();

// parent/name copied (moved) to parent/toPath, or parent/name removed. Names that would leave the
// parent folder ("..", "/", NUL, empty) are refused with an error and touch nothing. An existing
// target is not replaced. Folders are copied and removed with their contents.
bool copyItemNamedToPathParentDirectoryError(const QString &name, const QString &toPath, const QString &parentDirectory,
                                             km::Error *error);
bool moveItemNamedToPathParentDirectoryError(const QString &name, const QString &toPath, const QString &parentDirectory,
                                             km::Error *error);
bool removeItemNamedParentDirectoryError(const QString &name, const QString &parentDirectory, km::Error *error);

// A path at which nothing exists yet: the path itself, else "name-1.ext", "name-2.ext", ...
// Between this call and the caller's write another writer may take the name: writers that must
// not overwrite use createFileAtUniquePath.
QString uniquePath(const QString &path);
// Like uniquePath, but creates the file exclusively (O_EXCL) with the contents, so no other writer
// can take or replace it in between. Returns the path used; null with the error on failure.
QString createFileAtUniquePath(const QString &path, const QByteArray &contents, km::Error *error);

// Marks the item as not to be backed up (extended attribute "user.xdg.robots.backup" = "false").
bool addSkipBackupAttributeToItemAtURL(const QUrl &url);

// A path in the temporary folder named by a new unique text, a dot and the extension. Not created.
QString temporaryFilePathWithExtension(const QString &extension);
QUrl temporaryFileURLWithExtension(const QString &extension);

// Puts the file at `from` in place at `to`: an existing regular file there is replaced atomically
// (the old one stays whole until the new one is complete), any other kind of item there is refused;
// the source is removed once the target holds its bytes. Every failure (unreadable source, failed write, failed move) is reported and leaves the
// source in place.
bool moveAndReplace(const QUrl &from, const QUrl &to, km::Error *error = nullptr);

namespace km::files {
// Error domain and codes of file errors (the platform's values).
inline const QString kCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString kPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
enum : int {
    NoSuchFileError = 4,
    ReadUnknownError = 256,
    ReadNoPermissionError = 257,
    ReadNoSuchFileError = 260,
    WriteUnknownError = 512,
    WriteNoPermissionError = 513,
    WriteInvalidFileNameError = 514,
    WriteFileExistsError = 516,
    WriteOutOfSpaceError = 640,
};
// A file error for the path from an errno value (read or write side).
km::Error errorFromErrno(int err, const QString &path, bool writing);

// parent/name when the name is a single safe component inside parent; null with an error otherwise.
QString childPath(const QString &parent, const QString &name, km::Error *error);

// Writes the bytes to the path through a temporary file in the same folder and a rename, so the
// path holds either its old content or all the new bytes.
bool writeAtomically(const QString &path, const QByteArray &bytes, km::Error *error);
// Writes all the bytes to the descriptor (retrying short writes); 0, or the errno of the failure.
int writeAll(int fd, const QByteArray &bytes);

// Forgets the documents folder path (tests switch containers).
void resetDocumentsDirectoryCache();
} // namespace km::files
