// One token of a quick-entry parse: the whole text it was cut from, its UTF-16 range in that text,
// its kind (0 = not yet classified, 258 and above = the grammars' token kinds) and its value
// (a km::Date for DATETIME tokens, a km::DateComponents for DURATION tokens, none otherwise).
#pragma once

#include "foundation/dates/Calendar.h"
#include "platform/base/Date.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <optional>

struct NLRange {
    std::uint64_t location = 0;
    std::uint64_t length = 0;

    std::uint64_t end() const { return location + length; }
    friend bool operator==(const NLRange &a, const NLRange &b) = default;
};

class NLToken;
using NLTokenPtr = std::shared_ptr<NLToken>;

class NLToken {
public:
    NLToken(const QString &string, NLRange range, int type, const QVariant &value = QVariant());

    static NLTokenPtr tokenWithStringRangeTypeValue(const QString &string, NLRange range, int type,
                                                    const QVariant &value);
    static NLTokenPtr tokenWithStringRangeType(const QString &string, NLRange range, int type);

    const QString &string() const { return m_string; }
    void setString(const QString &s) { m_string = s; }
    NLRange range() const { return m_range; }
    void setRange(NLRange r) { m_range = r; }
    int type() const { return m_type; }
    void setType(int t) { m_type = t; }
    const QVariant &value() const { return m_value; }
    void setValue(const QVariant &v) { m_value = v; }

    // The token's own text: the part of string() at range().
    QString text() const;
    // The date value, when the value is a date.
    std::optional<km::Date> dateValue() const;

    // Extends the range to end where the other token ends; returns this token.
    NLToken *append(const NLToken &other);
    // Whether the value is a date that carries a time of day: any time but 12:00 in the cached
    // calendar, and 12:00 when the token's text holds "12" (optionally ":00", "pm" or "noon").
    bool hasTime() const;
    // "<text> (tokenType=<kind>, tokenObject=<value>)".
    QString description() const;
    // The descriptions of a token list, one per line, for the parsers' log lines.
    static QString describeTokens(const QList<std::shared_ptr<NLToken>> &tokens);

private:
    QString m_string;
    NLRange m_range;
    int m_type = 0;
    QVariant m_value;
};

// The text of a token value in log lines: a date as "yyyy-MM-dd HH:mm:ss +0000", date components
// with their set fields, "(null)" for none.
QString NLDescribeValue(const QVariant &value);
