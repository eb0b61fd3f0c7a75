// Attributed-string helpers over Qt's text classes: an attributed string is a QTextDocument, its
// attributes a QTextCharFormat.
#pragma once

#include <QImage>
#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QUrl>
#include <memory>

namespace km {
// Character format property holding the baseline offset in points (a double) of an inline picture.
inline constexpr int kBaselineOffsetProperty = QTextFormat::UserProperty + 0x4B0;
} // namespace km

// NSAttributedString(Hyperlink): the text as one anchor whose href is the URL's full text.
std::unique_ptr<QTextDocument> hyperlinkFromStringWithURL(const QString &text, const QUrl &url);

// NSMutableAttributedString(BXExtensions): appends the string with the attributes; does nothing
// when the document, the string or the attributes are absent.
void appendStringAttributes(QTextDocument *document, const QString &string, const QTextCharFormat *attributes);

// NSAttributedString(Almander_Helper): one inline picture character; a non-zero offset is stored
// under km::kBaselineOffsetProperty (points) (baseline alignment).
std::unique_ptr<QTextDocument> attributedStringOffSet(const QImage &image, double offSet);
