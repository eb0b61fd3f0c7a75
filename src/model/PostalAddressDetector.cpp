#include "model/PostalAddressDetector.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{

bool looksLikeAddress(const QString &candidate)
{
    static const QRegularExpression separators(QStringLiteral("[,\\n]"));
    static const QRegularExpression numberFirst(QStringLiteral("^\\s*\\d{1,5}[a-zA-Z]?\\s+\\p{L}{2,}"));
    static const QRegularExpression streetFirst(
        QStringLiteral("^\\s*\\p{L}[\\p{L}.\\- ]+\\s\\d{1,5}[a-zA-Z]?\\s*$"));
    static const QRegularExpression postalCode(QStringLiteral("(^|\\s)\\d{4,5}(\\s|$)"));
    static const QRegularExpression letters(QStringLiteral("\\p{L}{2,}"));
    const QStringList parts = candidate.split(separators, Qt::SkipEmptyParts);
    if (parts.size() < 2 || !letters.match(parts.last()).hasMatch())
        return false;
    if (numberFirst.match(parts.first()).hasMatch())
        return true;
    if (!streetFirst.match(parts.first()).hasMatch())
        return false;
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (postalCode.match(parts.at(i)).hasMatch())
            return true;
    return false;
}

} // namespace

std::optional<PostalAddressDetector::Match> PostalAddressDetector::firstMatch(const QString &text)
{
    for (qsizetype start = 0; start < text.size(); ++start) {
        const bool atBoundary = start == 0 || text.at(start - 1) == u'\n' ||
                                (start >= 2 && text.at(start - 1) == u' ' && text.at(start - 2) == u',');
        if (atBoundary && looksLikeAddress(text.mid(start)))
            return Match{start, text.size() - start};
    }
    return std::nullopt;
}
