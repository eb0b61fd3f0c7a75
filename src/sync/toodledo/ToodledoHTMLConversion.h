// Between the service's note text (line feeds for line breaks, with b, i, a, ul, ol and li tags)
// and the stored note HTML. One instance serves one outgoing conversion.
#pragma once

#include "foundation/NSString_stripHtml_XMLParsee.h"
#include "foundation/XmlWriter.h"

#include <QString>
#include <memory>

namespace km::toodledo {

class ToodledoHTMLConversion : public km::HtmlSaxParser::Delegate {
public:
    // Stands for a line break while the writer runs (the writer adds line feeds of its own).
    static constexpr QStringView kLineBreakPlaceholder = u"-DHTMLCARRIAGERETURN-";

    // Service text to note HTML: line breaks become "<BR>" inside "<body>"; nothing is escaped.
    static QString convertToodledoHTMLToHTML(const QString &text);
    // Note HTML to service text.
    QString convertHTMLToToodledoHTML(const QString &html);

    const QString &outputHTML() const { return m_outputHTML; }
    qsizetype styleCount() const { return m_styleCount; }

    void parserDidStartElementAttributes(km::HtmlSaxParser *parser, const QString &elementName,
                                         const QMap<QString, QString> &attributes) override;
    void parserDidEndElement(km::HtmlSaxParser *parser, const QString &elementName) override;
    void parserFoundCharacters(km::HtmlSaxParser *parser, const QString &characters) override;
    // Script and style text comes as CDATA, which the base drops.
    bool parserTakesCDATA() const override { return true; }
    void parserFoundComment(km::HtmlSaxParser *, const QString &) override {}
    void parserParseErrorOccurred(km::HtmlSaxParser *parser, const QString &message) override;
    void parserDidEndDocument(km::HtmlSaxParser *parser) override;

private:
    void finish();

    QString m_outputHTML;
    std::unique_ptr<km::XmlWriter> m_xmlWriter;
    std::unique_ptr<km::HtmlSaxParser> m_htmlParser;
    qsizetype m_styleCount = 0;
    bool m_finished = false;
};

// Splits at line feed, carriage return, vertical tab, form feed, U+0085, U+2028 and U+2029.
QStringList splitAtNewlines(const QString &text);

} // namespace km::toodledo
