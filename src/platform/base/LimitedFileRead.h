// Reading a file of outside data under a byte budget enforced while reading: at most limit + 1
// bytes are ever read, whatever the file's size claims (a symbolic link to a /proc file, a file
// that grows while it is read).
#pragma once

#include <QByteArray>
#include <QString>

namespace km {

struct LimitedFileRead {
    enum Status { Read, TooLarge, Failed };
    Status status = Failed;
    QByteArray bytes;     // the whole file when Read
    QString errorString;  // why it could not be opened or read when Failed
};

LimitedFileRead readFileWithLimit(const QString &path, qint64 limit);

} // namespace km
