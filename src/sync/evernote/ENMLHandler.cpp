#include "sync/evernote/ENMLHandler.h"

#include "platform/base/Log.h"
#include "sync/evernote/EvernoteMimeTable.h"

#include <QRegularExpression>
#include <QSet>

namespace km::evernote {

namespace {

const QSet<QString> &allowedElements()
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char *n : {"a",    "abbr",     "acronym", "address", "area",   "b",     "bdo",    "big",
                              "blockquote", "br", "caption", "center",  "cite",   "code",  "col",    "colgroup",
                              "dd",   "del",      "dfn",     "div",     "dl",     "dt",    "em",     "font",
                              "h1",   "h2",       "h3",      "h4",      "h5",     "h6",    "hr",     "i",
                              "img",  "ins",      "kbd",     "li",      "map",    "ol",    "p",      "pre",
                              "q",    "s",        "samp",    "small",   "span",   "strike", "strong", "sub",
                              "sup",  "table",    "tbody",   "td",      "tfoot",  "th",    "thead",  "tr",
                              "tt",   "u",        "ul",      "var",     "xmp",    "en-todo"})
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return names;
}

const QSet<QString> &allowedAttributes()
{
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const char *n : {"style",  "title",    "algn",        "valign",      "bgcolor", "text",    "type",
                              "hash",   "height",   "width",       "usemap",      "align",   "border",  "hspace",
                              "vspace", "longdesc", "alt",         "span",        "size",    "color",   "face",
                              "rowspan", "colspan", "nowrap",      "cellpadding", "cellspacing", "charset", "name",
                              "href",   "hreflang", "rel",         "rev",         "shape",   "coords",  "target",
                              "nohref"})
            s.insert(QString::fromLatin1(n));
        return s;
    }();
    return names;
}

const QSet<QString> &imageExtensions()
{
    static const QSet<QString> names{QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png"),
                                     QStringLiteral("gif"),  QStringLiteral("tiff"), QStringLiteral("tif"),
                                     QStringLiteral("bmp")};
    return names;
}

// An attribute without a value stands for itself.
QString valueOf(const QString &name, const QString &value)
{
    return value.isNull() ? name : value;
}

// A hash becomes a file name in the note HTML: only hash-like texts are let through.
bool isSafeHash(const QString &hash)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return form.match(hash).hasMatch();
}

} // namespace

QString ENMLHandler::enmlHeader()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">\n");
}

QString ENMLHandler::emptyENML()
{
    return enmlHeader() + QStringLiteral("<en-note></en-note>");
}

QString ENMLHandler::fixMimeTypes(const QString &mimeType)
{
    if (mimeType.contains(QLatin1String("audio/mp4")))
        return QStringLiteral("audio/mp4");
    return mimeType;
}

QString ENMLHandler::HTMLFromENML(const std::optional<QString> &enml, const KMCalNote *)
{
    if (!enml)
        return QString(QLatin1String(""));
    QString text = *enml;
    text.replace(QLatin1String("<en-note"), QLatin1String("<body"));
    text.replace(QLatin1String("</en-note>"), QLatin1String("</body>"));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    _fixBodyTags(text);
    _enmlToImg(text);
    return text;
}

void ENMLHandler::_fixBodyTags(QString &text)
{
    const QLatin1String endTag("</body>");
    const qsizetype end = text.indexOf(endTag);
    if (end < 0)
        text.append(endTag);
    else
        text.truncate(end + endTag.size());
    const qsizetype start = text.indexOf(QLatin1String("<body"));
    if (start < 0)
        text.prepend(QLatin1String("<body>"));
    else if (start > 0)
        text.remove(0, start);
}

void ENMLHandler::_enmlToImg(QString &text)
{
    static const QRegularExpression hashFirst(
        QStringLiteral("<en-media[^>]+hash=[\"']([^\"'>]+?)[\"'][^>]+type=[\"']([^>]+?)[\"'][^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression typeFirst(
        QStringLiteral("<en-media[^>]+type=[\"']([^>]+?)[\"'][^>]+hash=[\"']([^\"'>]+?)[\"'][^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    const struct {
        const QRegularExpression *pattern;
        int hashGroup;
        int typeGroup;
    } passes[] = {{&hashFirst, 1, 2}, {&typeFirst, 2, 1}};

    for (const auto &pass : passes) {
        qsizetype from = 0;
        for (;;) {
            const QRegularExpressionMatch m = pass.pattern->match(text, from);
            if (!m.hasMatch())
                break;
            const QString hash = m.captured(pass.hashGroup);
            const QString type = fixMimeTypes(m.captured(pass.typeGroup));
            if (!EvernoteMimeTable::hasMimeForm(type)) {
                // No type identifier: the element stays; the search goes on after its start.
                from = m.capturedStart() + 1;
                continue;
            }
            QString replacement;
            if (isSafeHash(hash)) {
                QString ext = EvernoteMimeTable::preferredExtension(type);
                QString element = QStringLiteral("object width=38 height=32");
                if (ext.isEmpty()) {
                    KM_LOG_ERROR(QStringLiteral("EN Sync: FAILED TO GET EXTENSION FOR %1").arg(type));
                    ext = QStringLiteral("(null)");
                } else if (imageExtensions().contains(ext)) {
                    element = QStringLiteral("img");
                    if (ext == QLatin1String("jpeg"))
                        ext = QStringLiteral("jpg");
                }
                replacement = QStringLiteral("<%1 src=\"%2.%3\" />").arg(element, hash, ext);
            }
            text.replace(m.capturedStart(), m.capturedLength(), replacement);
            from = m.capturedStart() + replacement.size();
        }
    }
    text.remove(QLatin1String("</en-media>"));
}

QString ENMLHandler::ENMLFromHTML(const QString &html)
{
    if (html.isEmpty())
        return emptyENML();
    ENMLHandler handler;
    const QString enml = handler.convertENMLToHTML(html);
    KM_LOG_INFO(QStringLiteral("html to ENML:\n%1\n^^^^^^^^^^^^^^^^^^^^\n%2").arg(enml, html));
    return enml.isEmpty() ? emptyENML() : enml;
}

QString ENMLHandler::convertENMLToHTML(const QString &html)
{
    allowedElements();
    allowedAttributes();
    KM_LOG_INFO(QStringLiteral("convertENMLToHTML HTML:\n%1\n").arg(html));
    m_outputENML = QString(QLatin1String(""));
    m_shouldIgnoreNextEndElement = false;
    m_finished = false;
    m_xmlWriter = std::make_unique<km::XmlWriter>(&m_outputENML);
    m_htmlParser = std::make_unique<km::HtmlSaxParser>(this);
    m_xmlWriter->writeRaw(enmlHeader());
    m_xmlWriter->startElement(QStringLiteral("en-note"));
    m_htmlParser->parse(html);
    // The parser ends the document on its own; this covers input it never started.
    finish();
    if (!m_outputENML.contains(QLatin1String("<en-note />")) && !m_outputENML.contains(QLatin1String("</en-note>")))
        m_outputENML.append(QLatin1String("</en-note>"));
    KM_LOG_INFO(QStringLiteral("convertENMLToHTML ENML:\n%1\n").arg(m_outputENML));
    return m_outputENML;
}

QMap<QString, QString> ENMLHandler::cleaningDictionary(const QMap<QString, QString> &attributes)
{
    QMap<QString, QString> kept;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (allowedAttributes().contains(it.key()))
            kept.insert(it.key(), valueOf(it.key(), it.value()));
    }
    return kept;
}

void ENMLHandler::parserDidStartElementAttributes(km::HtmlSaxParser *, const QString &elementName,
                                                  const QMap<QString, QString> &attributes)
{
    const QMap<QString, QString> kept = cleaningDictionary(attributes);
    if (elementName == QLatin1String("img")) {
        m_shouldIgnoreNextEndElement = true;
        if (!attributes.isEmpty())
            writeResourceTagWithAttributes(attributes, false);
    } else if (elementName == QLatin1String("a") && attributes.contains(QStringLiteral("x-apple-data-detectors"))) {
        m_shouldIgnoreNextEndElement = true;
    } else if (elementName == QLatin1String("object")) {
        m_shouldIgnoreNextEndElement = true;
        if (!attributes.isEmpty())
            writeResourceTagWithAttributes(attributes, true);
    } else if (allowedElements().contains(elementName)) {
        m_xmlWriter->startElement(elementName);
        QList<std::pair<QString, QString>> list;
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            list.append({it.key(), it.value()});
        if (elementName == QLatin1String("en-todo") && attributes.contains(QStringLiteral("checked")))
            list.append({QStringLiteral("checked"),
                         valueOf(QStringLiteral("checked"), attributes.value(QStringLiteral("checked")))});
        m_xmlWriter->writeAttributes(list);
    }
}

void ENMLHandler::writeResourceTagWithAttributes(const QMap<QString, QString> &attributes, bool ignoreSize)
{
    const QString src = attributes.value(QStringLiteral("src"));
    if (src.isEmpty())
        return;
    const qsizetype slash = src.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = src.lastIndexOf(QLatin1Char('.'));
    QString ext;
    QString base = src;
    if (dot > slash) {
        ext = src.mid(dot + 1);
        base = src.left(dot);
    }
    if (base.isEmpty())
        return;
    m_xmlWriter->startElement(QStringLiteral("en-media"));
    m_xmlWriter->writeAttribute(QStringLiteral("hash"), base);
    m_xmlWriter->writeAttribute(QStringLiteral("type"), EvernoteMimeTable::mimeTypeForExtension(ext));
    if (!ignoreSize) {
        for (const QString &name : {QStringLiteral("width"), QStringLiteral("height")}) {
            if (attributes.contains(name))
                m_xmlWriter->writeAttribute(name, valueOf(name, attributes.value(name)));
        }
    }
    m_xmlWriter->endElement();
}

void ENMLHandler::parserDidEndElement(km::HtmlSaxParser *, const QString &elementName)
{
    if (m_shouldIgnoreNextEndElement) {
        m_shouldIgnoreNextEndElement = false;
        return;
    }
    if (allowedElements().contains(elementName))
        m_xmlWriter->endElement();
}

void ENMLHandler::parserFoundCharacters(km::HtmlSaxParser *, const QString &characters)
{
    m_xmlWriter->writeCharacters(characters);
}

void ENMLHandler::parserFoundComment(km::HtmlSaxParser *, const QString &comment)
{
    m_xmlWriter->writeComment(comment);
}

void ENMLHandler::parserParseErrorOccurred(km::HtmlSaxParser *, const QString &message)
{
    KM_LOG_ERROR(QStringLiteral("Evernote: HTML to ENML parser error: %1").arg(message));
}

void ENMLHandler::parserDidEndDocument(km::HtmlSaxParser *)
{
    finish();
}

void ENMLHandler::finish()
{
    if (m_finished || !m_xmlWriter)
        return;
    m_finished = true;
    m_xmlWriter->close();
}

} // namespace km::evernote
