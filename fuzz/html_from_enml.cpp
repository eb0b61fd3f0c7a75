// Arbitrary ENML to note HTML: the passes always end and the text begins with the body element.
#include "sync/evernote/ENMLHandler.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString enml = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString html = km::evernote::ENMLHandler::HTMLFromENML(enml);
    if (!html.startsWith(QLatin1String("<body")))
        abort();
    return 0;
}
