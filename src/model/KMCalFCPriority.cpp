/*
 * Parses, prints, compares and archives a priority made of one letter and an optional number. Text
 * is the storage form: priorityString writes it for the archiver, and fromString rebuilds the
 * value in the decoder that registerCoding installs. The number -1 stands for no number
 * throughout, so printing and sorting test for it before they use the number.
 */
#include "model/KMCalFCPriority.h"

#include "foundation/TornelNSStringAdditions.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/base/KeyedUnarchiver.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{

// The integer at the start of the text as a C-style reader takes it: leading blanks, a sign, then
// ASCII digits up to the first other character; 0 when there are none; clamped to 32 bits.
qint64 leadingIntValue(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stopping here keeps a long run of digits from overflowing, while 2147483648 still passes
        // so that a minus sign can reach the lowest 32-bit value. "99999999999" stops at
        // 9999999999 and is clamped to 2147483647.
        if (value > qint64(INT_MAX) + 1)
            break;
    }
    value = negative ? -value : value;
    return std::clamp<qint64>(value, INT_MIN, INT_MAX);
}

} // namespace

KMCalFCPriority KMCalFCPriority::fromString(const QString &text)
{
    KMCalFCPriority result(QString(QLatin1String("")), kNoNumber);
    qsizetype letterAt = -1;
    qsizetype letterUnits = 0;
    qsizetype digitAt = -1;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const qsizetype units = pair ? 2 : 1;
        if (letterAt < 0 && QChar::isLetter(code)) {
            letterAt = i;
            letterUnits = units;
        }
        if (digitAt < 0 && QChar::isDigit(code))
            digitAt = i;
        i += units;
    }
    // A letter that takes a surrogate pair does not fit the one-unit component, so the result
    // keeps neither letter nor number, even if a plain letter follows.
    if (letterAt < 0 || letterUnits > 1)
        return result;
    result.m_abc = text.mid(letterAt, 1);
    // The text handed on starts at the digit, so a sign before it is not read and parsing cannot
    // yield -1: "A-1" becomes A1. The digit may also stand before the letter: "3B2" becomes B3.
    if (digitAt >= 0)
        result.m_number = leadingIntValue(QStringView(text).mid(digitAt));
    return result;
}

KMCalFCPriority::KMCalFCPriority(const QString &alpha, qint64 number)
    : m_abc(QLatin1String("")), m_number(number)
{
    if (!alpha.isEmpty() && alpha.front().isLetter())
        m_abc = firstCharacter(alpha);
}

QString KMCalFCPriority::descriptionWithPriority() const
{
    const QString letter = m_abc.isNull() ? QString(QLatin1String("")) : m_abc;
    if (m_number == kNoNumber)
        return letter;
    return letter + QString::number(m_number);
}

QString KMCalFCPriority::priorityString() const
{
    if (m_abc.isEmpty() && m_number != kNoNumber) {
        // A system-log line, as the main application writes it.
        std::fprintf(stderr, "Warning: attempt to retrieve priorityString of KMCalFCPriority when there is a "
                             "defined numeric component and no alpha component.  Return empty string.\n");
        return QString(QLatin1String(""));
    }
    return descriptionWithPriority();
}

bool KMCalFCPriority::operator==(const KMCalFCPriority &other) const
{
    // Qt's string comparison takes a null and an empty string as equal, hence the separate null
    // test.
    if (!(m_abc.isNull() && other.m_abc.isNull())) {
        if (m_abc.isNull() != other.m_abc.isNull() || m_abc != other.m_abc)
            return false;
    }
    return m_number == other.m_number;
}

int KMCalFCPriority::compare(const KMCalFCPriority &other) const
{
    // Two values without a letter tie, whatever their numbers.
    if (m_abc.isEmpty() || other.m_abc.isEmpty())
        return int(m_abc.isEmpty()) - int(other.m_abc.isEmpty());
    if (m_abc == other.m_abc) {
        if (m_number == other.m_number)
            return 0;
        // Without this test and the next, -1 would sort ahead of 0 and put A before A1.
        if (m_number == kNoNumber)
            return 1;
        if (other.m_number == kNoNumber)
            return -1;
        return m_number < other.m_number ? -1 : 1;
    }
    const int c = m_abc.compare(other.m_abc, Qt::CaseSensitive);
    return c < 0 ? -1 : 1;
}

int KMCalFCPriority::compare(const QVariant &other) const
{
    const auto priority = fromValue(other);
    return priority ? compare(*priority) : -1;
}

void KMCalFCPriority::encodeWithCoder(km::KeyedArchiver &coder) const
{
    coder.encodeString(priorityString(), kCodingKey);
}

void KMCalFCPriority::registerCoding()
{
    km::KeyedUnarchiver::registerClass(kArchiveClassName, [](km::KeyedUnarchiver &coder) -> km::CodablePtr {
        return std::make_shared<KMCalFCPriority>(fromString(coder.decodeString(kCodingKey)));
    });
}

std::optional<KMCalFCPriority> KMCalFCPriority::fromValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<KMCalFCPriority>())
        return value.value<KMCalFCPriority>();
    // A variant of another type gives a null pointer here, and casting that is null again, so it
    // ends as no value.
    if (const auto archived = std::dynamic_pointer_cast<KMCalFCPriority>(value.value<km::CodablePtr>()))
        return *archived;
    return std::nullopt;
}
