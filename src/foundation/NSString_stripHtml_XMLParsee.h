// The collector that turns HTML into plain text, fed by an HTML push parser over libxml2.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace km {

// libxml2's HTML push parser (recover, no blanks, no network, compact; errors not printed) with a
// layer that gathers consecutive character data and hands it on when the next element starts or
// ends (and at the end of the document). Text of script and style arrives as ordinary text unless
// the delegate takes CDATA; comments and errors arrive as they come, before held-back text.
class HtmlSaxParser {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void parserDidStartElementAttributes(HtmlSaxParser *parser, const QString &elementName,
                                                     const QMap<QString, QString> &attributes) = 0;
        virtual void parserFoundCharacters(HtmlSaxParser *parser, const QString &characters) = 0;
        virtual void parserDidEndElement(HtmlSaxParser *, const QString &) {}
        // True: the text of script and style arrives through parserFoundCDATA.
        virtual bool parserTakesCDATA() const { return false; }
        virtual void parserFoundCDATA(HtmlSaxParser *, const QString &) {}
        virtual void parserFoundComment(HtmlSaxParser *, const QString &) {}
        // One message per error the parser reports; parsing goes on.
        virtual void parserParseErrorOccurred(HtmlSaxParser *, const QString &) {}
        virtual void parserDidEndDocument(HtmlSaxParser *) {}
    };

    explicit HtmlSaxParser(Delegate *delegate) : m_delegate(delegate) {}
    // Parses the whole text synchronously.
    void parse(const QString &html);

private:
    friend struct HtmlSaxCallbacks;
    void flush();

    Delegate *m_delegate;
    QString m_pending;
};

} // namespace km

class NSString_stripHtml_XMLParsee : public km::HtmlSaxParser::Delegate {
public:
    NSString_stripHtml_XMLParsee() = default;

    void parserDidStartElementAttributes(km::HtmlSaxParser *parser, const QString &elementName,
                                         const QMap<QString, QString> &attributes) override;
    void parserFoundCharacters(km::HtmlSaxParser *parser, const QString &characters) override;
    // All pieces joined with nothing between them.
    QString getCharsFound() const;

    bool preserveLineBreaks() const { return m_preserveLineBreaks; }
    void setPreserveLineBreaks(bool on) { m_preserveLineBreaks = on; }
    const QString &previousElementName() const { return m_previousElementName; }
    void setPreviousElementName(const QString &name) { m_previousElementName = name; }

private:
    QStringList m_strings;
    bool m_ignoreFirstN = false;
    bool m_preserveLineBreaks = false;
    QString m_previousElementName;
};
