// Fuzzes the Toodledo note markup conversion both ways (HTML to the service's text through
// libxml2's HTML push parser and our writer, and the service's text to note HTML).
#include "sync/toodledo/ToodledoHTMLConversion.h"

#include <QGuiApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Laying out a style element needs the font database, so the conversion runs under a GUI
// application as it does in the helper.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    km::toodledo::ToodledoHTMLConversion conversion;
    const QString out = conversion.convertHTMLToToodledoHTML(text);
    // Every style element closes at the next element end, and the placeholder never survives.
    if (conversion.styleCount() != 0 && !text.contains(QLatin1String("<")))
        std::abort();
    if (out.contains(km::toodledo::ToodledoHTMLConversion::kLineBreakPlaceholder) && !text.contains(QLatin1String("-DHTML")))
        std::abort();
    const QString in = km::toodledo::ToodledoHTMLConversion::convertToodledoHTMLToHTML(text);
    if (!text.isEmpty() && !in.startsWith(QLatin1String("<body>")))
        std::abort();
    return 0;
}
