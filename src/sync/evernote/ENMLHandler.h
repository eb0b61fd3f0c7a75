// Note bodies between the service's ENML and the program's note HTML. Incoming is plain text
// rewriting; outgoing parses the HTML leniently and writes an ENML document that keeps a fixed set
// of elements and attributes. An instance carries one HTML-to-ENML run.
#pragma once

#include "foundation/NSString_stripHtml_XMLParsee.h"
#include "foundation/XmlWriter.h"

#include <QMap>
#include <QString>
#include <memory>
#include <optional>

class KMCalNote;

namespace km::evernote {

class ENMLHandler : public km::HtmlSaxParser::Delegate {
public:
    // The XML declaration and the ENML 2 document type, each ended by a line feed.
    static QString enmlHeader();
    static QString emptyENML();
    static QString ENMLFromHTML(const QString &html);
    // No ENML gives the empty text; the note is not used.
    static QString HTMLFromENML(const std::optional<QString> &enml, const KMCalNote *note = nullptr);
    // A type holding "audio/mp4" anywhere becomes exactly "audio/mp4".
    static QString fixMimeTypes(const QString &mimeType);

    static void _fixBodyTags(QString &text);
    static void _enmlToImg(QString &text);

    // One run; despite its name it turns HTML into ENML.
    QString convertENMLToHTML(const QString &html);
    static QMap<QString, QString> cleaningDictionary(const QMap<QString, QString> &attributes);

    void parserDidStartElementAttributes(km::HtmlSaxParser *parser, const QString &elementName,
                                         const QMap<QString, QString> &attributes) override;
    void parserDidEndElement(km::HtmlSaxParser *parser, const QString &elementName) override;
    void parserFoundCharacters(km::HtmlSaxParser *parser, const QString &characters) override;
    // Script and style text comes as CDATA, which the base drops.
    bool parserTakesCDATA() const override { return true; }
    void parserFoundComment(km::HtmlSaxParser *parser, const QString &comment) override;
    void parserParseErrorOccurred(km::HtmlSaxParser *parser, const QString &message) override;
    void parserDidEndDocument(km::HtmlSaxParser *parser) override;

private:
    void writeResourceTagWithAttributes(const QMap<QString, QString> &attributes, bool ignoreSize);
    void finish();

    QString m_outputENML;
    std::unique_ptr<km::XmlWriter> m_xmlWriter;
    std::unique_ptr<km::HtmlSaxParser> m_htmlParser;
    bool m_shouldIgnoreNextEndElement = false;
    bool m_finished = false;
};

} // namespace km::evernote
