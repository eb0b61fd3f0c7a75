// Arbitrary URL texts through the query reader: every variable it lists can be looked up, and a
// value found is the text after "name=" of one of the pieces.
#include "foundation/URLParser.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const URLParser parser(text);
    for (const QString &piece : parser.variables()) {
        const QString name = piece.section(QLatin1Char('='), 0, 0);
        const QString value = parser.valueForVariable(name);
        if (!value.isNull() && !parser.variables().contains(name + QLatin1Char('=') + value))
            abort();
    }
    (void)parser.valueForVariable(QString());
    (void)parser.valueForVariable(text);
    return 0;
}
