// The XML writer of the service note codecs: appends start and end tags, attributes, escaped text,
// comments and raw text to a string, in a fixed layout. A start tag's ">" waits until the element
// gets content; an element that gets none is closed with " />". Every start tag but the first one
// written begins a line with one tab per open element; an end tag begins such a line only when its
// element held a child element, else it follows the content directly.
#pragma once

#include <QList>
#include <QString>
#include <utility>

namespace km {

class XmlWriter {
public:
    // out must outlive the writer.
    explicit XmlWriter(QString *out) : m_out(out) {}

    void startElement(const QString &name);
    // Attributes of the element just started, written in the order of the calls; ignored once the
    // element has content.
    void writeAttribute(const QString &name, const QString &value);
    void writeAttributes(const QList<std::pair<QString, QString>> &attributes);
    // Ends the innermost open element; nothing when none is open.
    void endElement();
    void writeCharacters(const QString &text);
    void writeComment(const QString &text);
    // Written as it is.
    void writeRaw(const QString &text);
    // Ends every open element.
    void close();

    qsizetype openElementCount() const { return m_open.size(); }

    // & < > as entities.
    static QString escapeText(const QString &text);
    // Entity texts turned back into characters first, then & < > and " as entities.
    static QString escapeAttributeValue(const QString &value);

private:
    struct Open {
        QString name;
        bool hasChild = false;
    };
    void finishStartTag();
    void newLine(qsizetype tabs);

    QString *m_out;
    QList<Open> m_open;
    bool m_startTagPending = false;
    bool m_wroteElement = false;
};

} // namespace km
