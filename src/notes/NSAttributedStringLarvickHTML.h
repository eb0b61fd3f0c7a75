// Note HTML to rich text and back: the reader (QTextDocument::setHtml behind a resource loader that
// fetches nothing, then a pass that turns images into the rich text editor's objects and foreign
// lists into marker text), the stored-form writer, and the pictures of a text. Any thread: off the
// GUI thread no icon or pixmap is drawn (the documents get no layout handlers).
#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QTextDocument>
#include <memory>

namespace km::notehtml {
// HTML longer than this (in UTF-16 units) is refused by the reader.
constexpr qsizetype kMaximumHTMLLength = 16 * 1024 * 1024;

// The reader's document: answers the rich text library's images, and pictures of local files inside
// the allowed folders (the base folder and the icon cache) as QImage; nothing else is ever loaded.
class NoteHTMLDocument : public QTextDocument {
    Q_OBJECT
public:
    explicit NoteHTMLDocument(const QString &basePath = {}, QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QStringList m_roots;
};
} // namespace km::notehtml

// A new text from note HTML (display form: apply convertHTMLForAttributedStringWithBasePath first
// for stored HTML); basePath is the folder whose pictures may be loaded. Null when the HTML is
// refused (longer than kMaximumHTMLLength).
std::unique_ptr<QTextDocument> attributedStringForHTML(const QString &html, const QString &basePath = {});
// The stored form of the text; the empty string when it writes nothing.
QString htmlFragment(const QTextDocument &text);
// The pictures of the text by file name (a later picture of the same name wins).
QMap<QString, QImage> images(const QTextDocument &text);
