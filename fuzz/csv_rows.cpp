// Arbitrary text (UTF-8 or raw UTF-16 units) split into comma-separated rows.
#include "foundation/ParsingExtensions.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString text;
    if (size > 0 && (data[0] & 1))
        text = QString(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2));
    else
        text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype characters = 0;
    for (const QStringList &row : csvRows(text)) {
        if (row.isEmpty())
            abort(); // blank lines give no rows
        for (const QString &field : row)
            characters += field.size();
    }
    // Fields only ever hold characters of the text.
    if (characters > text.size())
        abort();
    return 0;
}
