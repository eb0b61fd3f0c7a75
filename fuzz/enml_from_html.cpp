// Arbitrary note HTML to ENML: the run always ends and always closes the root element.
#include "sync/evernote/ENMLHandler.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString enml = km::evernote::ENMLHandler::ENMLFromHTML(html);
    if (!enml.startsWith(km::evernote::ENMLHandler::enmlHeader()))
        abort();
    if (!enml.contains(QLatin1String("</en-note>")) && !enml.contains(QLatin1String("<en-note />")))
        abort();
    return 0;
}
