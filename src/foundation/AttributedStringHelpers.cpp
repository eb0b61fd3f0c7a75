/*
 * Builds small rich-text documents for a link or an inline picture, and appends formatted text to
 * an existing document. The two builders hand ownership of a new document to the caller, while the
 * append changes the caller's own document in place.
 */
#include "foundation/AttributedStringHelpers.h"

#include <QTextCursor>
#include <QTextImageFormat>
#include <QUuid>

std::unique_ptr<QTextDocument> hyperlinkFromStringWithURL(const QString &text, const QUrl &url)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor cursor(doc.get());
    cursor.beginEditBlock();
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(url.toString(QUrl::FullyEncoded));
    cursor.insertText(text, link);
    cursor.endEditBlock();
    return doc;
}

void appendStringAttributes(QTextDocument *document, const QString &string, const QTextCharFormat *attributes)
{
    if (!document || string.isNull() || !attributes)
        return;
    QTextCursor cursor(document);
    // A new cursor stands at the start of the document, so without this move the string would be
    // put in front.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(string, *attributes);
}

std::unique_ptr<QTextDocument> attributedStringOffSet(const QImage &image, double offSet)
{
    auto doc = std::make_unique<QTextDocument>();
    const QUrl name(QStringLiteral("image://inline/%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // The format refers to the picture by name alone, so the resource must be registered under
    // that same name; the fresh UUID keeps pictures from clashing.
    doc->addResource(QTextDocument::ImageResource, name, image);
    QTextImageFormat format;
    format.setName(name.toString());
    format.setWidth(image.width());
    format.setHeight(image.height());
    if (offSet != 0.0) {
        format.setProperty(km::kBaselineOffsetProperty, offSet);
        format.setVerticalAlignment(QTextCharFormat::AlignBaseline);
    }
    QTextCursor cursor(doc.get());
    cursor.insertImage(format);
    return doc;
}
