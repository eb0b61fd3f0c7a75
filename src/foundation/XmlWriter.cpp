/*
 * Builds XML by appending to the caller's string while a stack of open elements supplies nesting
 * depth and end tag names. A start tag is left without its ">" so that attributes can still
 * follow; content or a child element completes it, and ending the element at once makes it
 * self-closing.
 */
#include "foundation/XmlWriter.h"

namespace km {

QString XmlWriter::escapeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString XmlWriter::escapeAttributeValue(const QString &value)
{
    // Decoding first keeps an already escaped value from being escaped twice: "a&amp;b" becomes
    // "a&b" and is written as "a&amp;b" again.
    QString plain = value;
    plain.replace(QLatin1String("&amp;"), QLatin1String("&"));
    plain.replace(QLatin1String("&lt;"), QLatin1String("<"));
    plain.replace(QLatin1String("&gt;"), QLatin1String(">"));
    plain.replace(QLatin1String("&#x27;"), QLatin1String("'"));
    plain.replace(QLatin1String("&quot;"), QLatin1String("\""));
    QString out = escapeText(plain);
    // Comes after escapeText, which would otherwise escape the "&" of "&quot;".
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

void XmlWriter::finishStartTag()
{
    if (!m_startTagPending)
        return;
    *m_out += QLatin1Char('>');
    m_startTagPending = false;
}

void XmlWriter::newLine(qsizetype tabs)
{
    *m_out += QLatin1Char('\n');
    *m_out += QString(tabs, QLatin1Char('\t'));
}

void XmlWriter::startElement(const QString &name)
{
    // The parent's tag must be completed before the child's line begins.
    finishStartTag();
    if (m_wroteElement)
        newLine(m_open.size());
    if (!m_open.isEmpty())
        m_open.last().hasChild = true;
    *m_out += QLatin1Char('<') + name;
    m_open.append({name, false});
    m_startTagPending = true;
    m_wroteElement = true;
}

void XmlWriter::writeAttribute(const QString &name, const QString &value)
{
    if (!m_startTagPending)
        return;
    *m_out += QLatin1Char(' ') + name + QLatin1String("=\"") + escapeAttributeValue(value) + QLatin1Char('"');
}

void XmlWriter::writeAttributes(const QList<std::pair<QString, QString>> &attributes)
{
    for (const auto &[name, value] : attributes)
        writeAttribute(name, value);
}

void XmlWriter::endElement()
{
    if (m_open.isEmpty())
        return;
    // Popped before newLine, so the stack size equals the tab count of this element's own start
    // tag.
    const Open element = m_open.takeLast();
    if (m_startTagPending) {
        *m_out += QLatin1String(" />");
        m_startTagPending = false;
        return;
    }
    if (element.hasChild)
        newLine(m_open.size());
    *m_out += QLatin1String("</") + element.name + QLatin1Char('>');
}

void XmlWriter::writeCharacters(const QString &text)
{
    // Empty text leaves the start tag pending, so the element can still close with " />".
    if (text.isEmpty())
        return;
    finishStartTag();
    *m_out += escapeText(text);
}

void XmlWriter::writeComment(const QString &text)
{
    finishStartTag();
    QString body = escapeText(text);
    body.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    *m_out += QLatin1String("<!--") + body + QLatin1String("-->");
}

void XmlWriter::writeRaw(const QString &text)
{
    // Unlike writeCharacters, this completes the start tag even for empty text.
    finishStartTag();
    *m_out += text;
}

void XmlWriter::close()
{
    while (!m_open.isEmpty())
        endElement();
}

} // namespace km
