// Arbitrary bytes as the shared settings file. A file read as a dictionary writes back and reads
// again as the same dictionary; any other file is reported as corrupt and changes nothing.
#include "FuzzFolder.h"
#include "settings/SuiteFile.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = fuzz::folder() + QStringLiteral("/suite");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/suite.plist");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    km::settings::SuiteFile suite(path);
    km::Error error;
    const QVariantMap content = suite.read(&error);
    if (error) {
        if (!content.isEmpty())
            abort(); // nothing read before: the last good content is empty
        return 0;
    }
    km::Error writeError;
    if (!suite.replace(content, &writeError))
        return 0; // values without a written form
    km::Error again;
    if (km::settings::SuiteFile(path).read(&again) != content || again)
        abort();
    return 0;
}
