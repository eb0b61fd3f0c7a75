#include "icalendar/ICContentLine.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ic {

namespace {

// libical's folding: a line with its CRLF of this many octets or more is folded.
constexpr qsizetype kFoldedLength = 75;

// Where the next folded piece of line starts, as libical chooses it: after the last ';', ':' or
// space that keeps the piece short enough, else before a UTF-8 lead or ASCII byte, else at the
// longest piece.
qsizetype nextPieceStart(const char *line, qsizetype left)
{
    if (left < kFoldedLength)
        return left;
    for (qsizetype i = kFoldedLength - 2; i > 0; --i)
        if (line[i] == ';' || line[i] == ':' || line[i] == ' ')
            return i + 1;
    for (qsizetype i = kFoldedLength - 1; i > 0; --i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if ((b & 0x80) == 0 || (b & 0xc0) == 0xc0)
            return i;
    }
    return kFoldedLength - 1;
}

// libical sees C text: nothing after a NUL.
QByteArrayView untilNul(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}

} // namespace

bool isPlainName(QByteArrayView name)
{
    return !name.isEmpty()
           && std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

bool isPlainValue(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\'; });
}

void foldLine(QByteArray &out, qsizetype start)
{
    if (out.size() - start < kFoldedLength)
        return;
    const QByteArray line = out.mid(start);
    out.truncate(start);
    const char *p = line.constData();
    for (qsizetype left = line.size(); left > 0;) {
        const qsizetype n = nextPieceStart(p, left);
        if (p != line.constData())
            out.append("\r\n ");
        out.append(p, n);
        p += n;
        left -= n;
    }
}

bool appendTimeValue(QByteArray &out, const icaltimetype &t)
{
    if (t.year < 0 || t.year > 9999)
        return false;
    // "%04d%02d%02d", then "T%02d%02d%02d" and "Z" for a UTC time, without printf per value.
    char text[16];
    char *p = text;
    auto digits = [&p](int v, int n) {
        for (int i = n - 1; i >= 0; --i, v /= 10)
            p[i] = char('0' + (v < 0 ? 0 : v % 10));
        p += n;
    };
    auto fits = [](int v) { return v >= 0 && v <= 99; };
    if (!fits(t.month) || !fits(t.day) || (!t.is_date && (!fits(t.hour) || !fits(t.minute) || !fits(t.second))))
        return false;
    digits(t.year, 4);
    digits(t.month, 2);
    digits(t.day, 2);
    if (!t.is_date) {
        *p++ = 'T';
        digits(t.hour, 2);
        digits(t.minute, 2);
        digits(t.second, 2);
        if (icaltime_is_utc(t))
            *p++ = 'Z';
    }
    out.append(text, p - text);
    return true;
}

ContentLine::ContentLine(QByteArray &out, const char *name) : m_out(out), m_start(out.size())
{
    m_out.append(name);
}

bool ContentLine::parameter(const char *name, QByteArrayView value)
{
    value = untilNul(value);
    if (value.isEmpty())
        return false;
    const bool quoted = std::any_of(value.begin(), value.end(), [](char c) { return c == ';' || c == ':' || c == ','; });
    m_out.append(';').append(name).append('=');
    if (quoted)
        m_out.append('"');
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\n')
            m_out.append("^n");
        else if (c == '"')
            m_out.append("^'");
        else if ((b < 0x20 && c != '\t') || b == 0x7f || b >= 0xf9)
            m_out.append(' '); // libical's stand-in for bytes a parameter value cannot hold
        else
            m_out.append(c);
    }
    if (quoted)
        m_out.append('"');
    return true;
}

void ContentLine::plainParameter(const char *name, QByteArrayView value)
{
    m_out.append(';').append(name).append('=').append(value);
}

void ContentLine::value(QByteArrayView text)
{
    m_out.append(':').append(text);
}

void ContentLine::textValue(QByteArrayView utf8, Escaping escaping)
{
    const bool list = escaping == Escaping::List;
    m_out.append(':');
    utf8 = untilNul(utf8);
    const char *run = utf8.data();
    const char *const end = run + utf8.size();
    for (const char *c = run; c != end; ++c) {
        const char *escaped = nullptr;
        switch (*c) {
        case '\n': escaped = "\\n"; break;
        case ';':
            if (list)
                continue;
            escaped = "\\;";
            break;
        case ',':
            if (list)
                continue;
            escaped = "\\,";
            break;
        case '\\': escaped = "\\\\"; break;
        case '\b':
        case '\f':
        case '\r': escaped = ""; break;
        default: continue;
        }
        m_out.append(run, c - run).append(escaped);
        run = c + 1;
    }
    m_out.append(run, end - run);
}

bool ContentLine::plainValue(QByteArrayView text)
{
    text = untilNul(text);
    if (!isPlainValue(text))
        return false;
    value(text);
    return true;
}

bool ContentLine::timeValue(const icaltimetype &t)
{
    m_out.append(':');
    if (appendTimeValue(m_out, t))
        return true;
    m_out.chop(1);
    return false;
}

namespace {
// Appends ":" and text, which libical allocated; false for none.
bool appendLibicalValue(QByteArray &out, char *text)
{
    if (!text)
        return false;
    out.append(':').append(text);
    icalmemory_free_buffer(text);
    return true;
}
} // namespace

bool ContentLine::durationValue(const struct icaldurationtype &d)
{
    return appendLibicalValue(m_out, icaldurationtype_as_ical_string_r(d));
}

bool ContentLine::ruleValue(const struct icalrecurrencetype &r)
{
    // libical's text of the rule from a struct on the stack: no libical value (and none of its
    // large allocations) per rule.
    return appendLibicalValue(m_out, icalrecurrencetype_as_string_r(const_cast<struct icalrecurrencetype *>(&r)));
}

void ContentLine::finish()
{
    m_out.append("\r\n");
    foldLine(m_out, m_start);
}

void ContentLine::cancel()
{
    m_out.truncate(m_start);
}

bool ContentLine::finishIf(bool written)
{
    if (written)
        finish();
    else
        cancel();
    return written;
}

} // namespace ic
