/*
 * Turns libxml2's push-parser callbacks into delegate calls, and in the collector into a list of
 * text pieces. Character data piles up in m_pending, and flush hands it on before an element
 * starts or ends, so the delegate gets text in its place among the elements. The collector stores
 * these runs, puts line breaks before certain elements when asked to, and joins everything in
 * getCharsFound.
 */
#include "foundation/NSString_stripHtml_XMLParsee.h"

#include <libxml/HTMLparser.h>

#include <climits>
#include <cstdarg>
#include <cstdio>

namespace km {

// libxml2 takes plain function pointers, hence static functions; `ctx` is the HtmlSaxParser that
// parse passes as user data.
struct HtmlSaxCallbacks {
    static QString str(const xmlChar *s, int len = -1)
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(s), len);
    }

    static void startElement(void *ctx, const xmlChar *name, const xmlChar **atts)
    {
        auto *p = static_cast<HtmlSaxParser *>(ctx);
        // Held-back text belongs before this element, so it must go out before the delegate hears
        // of the start.
        p->flush();
        QMap<QString, QString> attributes;
        // The array alternates names and values and ends with a null name; it is null itself when
        // there are no attributes. An attribute without a value is stored with a null string.
        for (const xmlChar **a = atts; a && a[0]; a += 2)
            attributes.insert(str(a[0]), a[1] ? str(a[1]) : QString());
        p->m_delegate->parserDidStartElementAttributes(p, str(name), attributes);
    }

    static void endElement(void *ctx, const xmlChar *name)
    {
        auto *p = static_cast<HtmlSaxParser *>(ctx);
        p->flush();
        p->m_delegate->parserDidEndElement(p, str(name));
    }

    static void characters(void *ctx, const xmlChar *ch, int len)
    {
        // The parser may split one run of text over several calls, for instance at an entity, so
        // nothing is reported yet.
        static_cast<HtmlSaxParser *>(ctx)->m_pending += str(ch, len);
    }

    static void cdataBlock(void *ctx, const xmlChar *ch, int len)
    {
        auto *p = static_cast<HtmlSaxParser *>(ctx);
        if (p->m_delegate->parserTakesCDATA())
            p->m_delegate->parserFoundCDATA(p, str(ch, len));
        else
            p->m_pending += str(ch, len);
    }

    static void comment(void *ctx, const xmlChar *text)
    {
        auto *p = static_cast<HtmlSaxParser *>(ctx);
        p->m_delegate->parserFoundComment(p, str(text));
    }

    static void error(void *ctx, const char *format, ...)
    {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        auto *p = static_cast<HtmlSaxParser *>(ctx);
        p->m_delegate->parserParseErrorOccurred(p, QString::fromUtf8(buffer).trimmed());
    }

    static void endDocument(void *ctx)
    {
        auto *p = static_cast<HtmlSaxParser *>(ctx);
        p->flush();
        p->m_delegate->parserDidEndDocument(p);
    }
};

void HtmlSaxParser::flush()
{
    if (m_pending.isEmpty())
        return;
    const QString piece = m_pending;
    // Emptied before the call, so a flush reached from within the delegate cannot hand on the same
    // text twice.
    m_pending.clear();
    m_delegate->parserFoundCharacters(this, piece);
}

void HtmlSaxParser::parse(const QString &html)
{
    htmlSAXHandler sax{};
    sax.startElement = &HtmlSaxCallbacks::startElement;
    sax.endElement = &HtmlSaxCallbacks::endElement;
    sax.characters = &HtmlSaxCallbacks::characters;
    sax.cdataBlock = &HtmlSaxCallbacks::cdataBlock;
    sax.comment = &HtmlSaxCallbacks::comment;
    sax.error = &HtmlSaxCallbacks::error;
    sax.fatalError = &HtmlSaxCallbacks::error;
    sax.endDocument = &HtmlSaxCallbacks::endDocument;
    // UTF-16 in host order with a declared encoding: a <meta> charset in the text cannot switch it.
    const QByteArray bytes(reinterpret_cast<const char *>(html.utf16()), html.size() * 2);
    const xmlCharEncoding enc =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XML_CHAR_ENCODING_UTF16LE : XML_CHAR_ENCODING_UTF16BE;
    // Created without initial data, so that the options below are in place before any text is
    // parsed.
    htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr, enc);
    if (!ctxt)
        return;
    // Errors go to the delegate (not printed); NOERROR would drop the handler.
    htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOBLANKS | HTML_PARSE_NONET | HTML_PARSE_COMPACT
                                 | HTML_PARSE_NOWARNING);
    // htmlParseChunk takes its length as an int, so long text goes in pieces of 1048576 bytes, or
    // 524288 UTF-16 units. The size must stay even, or a unit would be split.
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype off = 0; off < bytes.size(); off += kChunk) {
        const qsizetype len = std::min(kChunk, bytes.size() - off);
        htmlParseChunk(ctxt, bytes.constData() + off, static_cast<int>(len), 0);
    }
    htmlParseChunk(ctxt, nullptr, 0, 1);
    // Does nothing when endDocument has already emptied m_pending.
    flush();
    htmlFreeParserCtxt(ctxt);
}

} // namespace km

void NSString_stripHtml_XMLParsee::parserDidStartElementAttributes(km::HtmlSaxParser *, const QString &elementName,
                                                                  const QMap<QString, QString> &)
{
    // With the flag off m_previousElementName is not recorded either, so the flag has to be set
    // before parsing.
    if (!m_preserveLineBreaks)
        return;
    const QString name = elementName.toLower();
    if (name == QLatin1String("div")) {
        if (!m_strings.isEmpty())
            m_strings << QStringLiteral("\n");
    } else if (name == QLatin1String("br")) {
        // A break right after a div start adds nothing: "<div>a</div><div><br>b</div>" gives "a",
        // a line break from the second div, then "b". Only starts are recorded as the previous
        // element, not ends.
        if (m_previousElementName != QLatin1String("div"))
            m_strings << QStringLiteral("\n");
    } else if (name == QLatin1String("li")) {
        if (m_previousElementName == QLatin1String("li"))
            m_strings << QStringLiteral("\n");
    } else if (name == QLatin1String("p")) {
        if (!m_strings.isEmpty())
            m_strings << QStringLiteral("\n\n");
    }
    m_previousElementName = name;
}

void NSString_stripHtml_XMLParsee::parserFoundCharacters(km::HtmlSaxParser *, const QString &characters)
{
    // Drops the first run that is exactly one line break, wherever it comes; m_ignoreFirstN then
    // turns true and later ones are kept.
    if (!m_ignoreFirstN && characters == QLatin1String("\n")) {
        m_ignoreFirstN = true;
        return;
    }
    m_strings << characters;
}

QString NSString_stripHtml_XMLParsee::getCharsFound() const
{
    QString out = m_strings.join(QString());
    if (out.isNull())
        out = QString(QLatin1String(""));
    return out;
}
