/*
 * Turns the service's note text into note HTML by text replacement, and note HTML back into
 * service text by parsing. On the way out, the parser calls back into the converter, which passes
 * allowed tags and text on to an XML writer. Line breaks cross the writer as a placeholder, and
 * finish() turns them into line feeds once the writer has closed. Output text, style count and
 * finished flag are shared by the callbacks and reset at the start of each conversion.
 */
#include "sync/toodledo/ToodledoHTMLConversion.h"

#include "notes/NSAttributedStringLarvickHTML.h"
#include "platform/base/Log.h"

#include <QSet>

namespace km::toodledo {

namespace {

const QSet<QString> &allowedElements()
{
    static const QSet<QString> names{QStringLiteral("b"),  QStringLiteral("i"),  QStringLiteral("a"),
                                     QStringLiteral("ul"), QStringLiteral("ol"), QStringLiteral("li")};
    return names;
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

// The piece count is one more than the number of breaks, so a join puts one separator in place of
// each break: "a\nb\n" gives "a", "b" and "", and empty text gives one empty piece.
QStringList splitAtNewlines(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text.at(i))) {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    pieces.append(text.mid(start));
    return pieces;
}

QString ToodledoHTMLConversion::convertToodledoHTMLToHTML(const QString &text)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    QString html = splitAtNewlines(text).join(QLatin1String("<BR>"));
    // Drops the break just inside a list tag, which would show as an empty line:
    // "<ul>\n<li>x</li>\n</ul>" is "<ul><BR><li>x</li><BR></ul>" here and ends as
    // "<ul><li>x</li></ul>".
    static const std::pair<QLatin1String, QLatin1String> kCleanUps[] = {
        {QLatin1String("<ul><BR>"), QLatin1String("<ul>")},   {QLatin1String("<ol><BR>"), QLatin1String("<ol>")},
        {QLatin1String("<li><BR>"), QLatin1String("<li>")},   {QLatin1String("<BR></ul>"), QLatin1String("</ul>")},
        {QLatin1String("<BR></ol>"), QLatin1String("</ol>")}, {QLatin1String("<BR></li>"), QLatin1String("</li>")},
    };
    for (const auto &[from, to] : kCleanUps)
        html.replace(from, to, Qt::CaseInsensitive);
    return QLatin1String("<body>") + html + QLatin1String("</body>");
}

QString ToodledoHTMLConversion::convertHTMLToToodledoHTML(const QString &html)
{
    if (html.isEmpty())
        return QString(QLatin1String(""));
    QString input = html;
    // HTML with a style sheet goes through an attributed string first and comes back as a
    // fragment; if that yields nothing, the input is parsed as it came.
    if (input.contains(QLatin1String("<style"))) {
        if (const auto document = attributedStringForHTML(input))
            input = htmlFragment(*document);
    }
    m_outputHTML = QString(QLatin1String(""));
    m_styleCount = 0;
    m_finished = false;
    m_xmlWriter = std::make_unique<km::XmlWriter>(&m_outputHTML);
    m_htmlParser = std::make_unique<km::HtmlSaxParser>(this);
    m_htmlParser->parse(input);
    // The parser ends the document on its own; this covers input it never started.
    finish();
    return m_outputHTML;
}

void ToodledoHTMLConversion::parserDidStartElementAttributes(km::HtmlSaxParser *, const QString &elementName,
                                                             const QMap<QString, QString> &attributes)
{
    // Every attribute's value is searched, whatever its name, so a span with style
    // "font-weight:bold" opens a B element. The count tells parserDidEndElement how many of these
    // extra elements it must close.
    for (const QString &value : attributes) {
        if (value.contains(QLatin1String("bold"))) {
            m_xmlWriter->startElement(QStringLiteral("B"));
            ++m_styleCount;
        }
        if (value.contains(QLatin1String("italic"))) {
            m_xmlWriter->startElement(QStringLiteral("I"));
            ++m_styleCount;
        }
    }
    // Other elements lose their tags but not their text, which arrives through
    // parserFoundCharacters.
    if (elementName.compare(QLatin1String("div"), Qt::CaseInsensitive) == 0
        || elementName.compare(QLatin1String("br"), Qt::CaseInsensitive) == 0)
        m_xmlWriter->writeCharacters(kLineBreakPlaceholder.toString());
    else if (allowedElements().contains(elementName))
        m_xmlWriter->startElement(elementName);
}

void ToodledoHTMLConversion::parserDidEndElement(km::HtmlSaxParser *, const QString &elementName)
{
    // Closes what attributes have opened since the previous end tag, then the element's own tag.
    for (; m_styleCount > 0; --m_styleCount)
        m_xmlWriter->endElement();
    if (allowedElements().contains(elementName))
        m_xmlWriter->endElement();
}

void ToodledoHTMLConversion::parserFoundCharacters(km::HtmlSaxParser *, const QString &characters)
{
    m_xmlWriter->writeCharacters(splitAtNewlines(characters).join(kLineBreakPlaceholder));
}

void ToodledoHTMLConversion::parserParseErrorOccurred(km::HtmlSaxParser *, const QString &message)
{
    KM_LOG_ERROR(QStringLiteral("HTML to Toodledo parser error: %1").arg(message));
}

void ToodledoHTMLConversion::parserDidEndDocument(km::HtmlSaxParser *)
{
    finish();
}

void ToodledoHTMLConversion::finish()
{
    // Both parserDidEndDocument and convertHTMLToToodledoHTML come here; the flag makes the second
    // call do nothing.
    if (m_finished || !m_xmlWriter)
        return;
    m_finished = true;
    m_xmlWriter->close();
    // Text was split at its own newlines before writing, so line feeds present now are the
    // writer's. They must go before the placeholders are replaced, or the real breaks would be
    // deleted too.
    m_outputHTML.remove(QLatin1Char('\n'));
    m_outputHTML.replace(kLineBreakPlaceholder.toString(), QStringLiteral("\n"));
    m_outputHTML.remove(QLatin1String("<a>"));
}

} // namespace km::toodledo
