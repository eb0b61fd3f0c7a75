/*
 * Scans text for web links, then mail addresses, then phone numbers, with one cached pattern for
 * each. The order sets the priority: a mail or phone match that overlaps a range already found is
 * dropped, so digits inside a link don't become a phone number too. Positions are valid in the
 * full text because the scanned part is a prefix of it. Sorting at the end merges the three passes
 * into text order.
 */
#include "focus/SummaryDataDetector.h"

#include <QRegularExpression>

namespace {

// One pattern per kind; the first group is the whole match.
const QRegularExpression &webPattern()
{
    // The last character class makes the match back off closing punctuation, so a link followed by
    // ")." ends before the bracket.
    static const QRegularExpression re(QStringLiteral(R"((?:https?://|www\.)[^\s<>"]+[^\s<>".,;:!?)\]'])"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression &mailPattern()
{
    static const QRegularExpression re(QStringLiteral(R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
// The lookbehind stops a match from beginning inside a word or number.
const QRegularExpression &phonePattern()
{
    // At least 7 digits, with the usual separators, optionally after a "+".
    static const QRegularExpression re(QStringLiteral(R"((?<![\w+])\+?\d(?:[\d \-./()]{5,}\d))"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Ranges are half-open: one covering 0 to 5 and one starting at 5 touch but don't overlap.
bool overlaps(const QList<DetectedLink> &found, qsizetype start, qsizetype length)
{
    for (const DetectedLink &d : found)
        if (start < d.start + d.length && d.start < start + length)
            return true;
    return false;
}

} // namespace

QList<DetectedLink> SummaryDataDetector::detect(const QString &text)
{
    QList<DetectedLink> found;
    qsizetype end = std::min(text.size(), kScanLimit);
    // A cut between the halves of a surrogate pair would leave a lone high surrogate, so the scan
    // then ends one unit earlier.
    if (end < text.size() && end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    const QString scanned = text.left(end);
    for (auto it = webPattern().globalMatch(scanned); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString link = m.captured(0);
        // The scheme is added to the URL alone; start and length still describe the text as
        // written.
        if (link.startsWith(u"www.", Qt::CaseInsensitive))
            link.prepend(QStringLiteral("http://"));
        const QUrl url(link, QUrl::StrictMode);
        if (url.isValid())
            found.append({m.capturedStart(0), m.capturedLength(0), url});
    }
    for (auto it = mailPattern().globalMatch(scanned); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!overlaps(found, m.capturedStart(0), m.capturedLength(0)))
            found.append({m.capturedStart(0), m.capturedLength(0), QUrl(QStringLiteral("mailto:") + m.captured(0))});
    }
    for (auto it = phonePattern().globalMatch(scanned); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString digits = m.captured(0);
        digits.remove(QRegularExpression(QStringLiteral(R"([^\d+])")));
        // Separators count towards the pattern's length, so "1 (2) - 34" matches with just four
        // digits and is dropped here.
        if (digits.count(QRegularExpression(QStringLiteral(R"(\d)"))) < 7)
            continue;
        if (!overlaps(found, m.capturedStart(0), m.capturedLength(0)))
            found.append({m.capturedStart(0), m.capturedLength(0), QUrl(QStringLiteral("tel:") + digits)});
    }
    std::sort(found.begin(), found.end(), [](const DetectedLink &a, const DetectedLink &b) { return a.start < b.start; });
    return found;
}
