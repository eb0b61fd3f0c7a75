// One content line appended to a growing buffer with the bytes libical's serialiser gives: its
// escaping of TEXT values, its quoting of parameter values and its folding.
#pragma once

#include <libical/ical.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace ic {

class ContentLine {
public:
    // How libical escapes a TEXT value: all of '\\', ';', ',' and newlines, or (the lists of
    // CATEGORIES and RESOURCES, X- values) only '\\' and newlines.
    enum class Escaping { Text, List };

    // Starts the line with name at the end of out.
    ContentLine(QByteArray &out, const char *name);

    // ";NAME=value", quoted where libical quotes (a ';', ':' or ',' in it), with '"' and newlines
    // in RFC 6868's caret form and other control bytes as spaces. False, appending nothing, for an
    // empty value: libical writes those its own way.
    bool parameter(const char *name, QByteArrayView value);
    bool parameter(const char *name, const QString &value) { return parameter(name, QByteArrayView(value.toUtf8())); }
    // ";NAME=value" for a value known to need no quoting (enumerations, TZ names checked before).
    void plainParameter(const char *name, QByteArrayView value);

    // ":" and the value as it stands.
    void value(QByteArrayView text);
    // ":" and a TEXT value escaped as libical escapes it (the control characters it drops are
    // dropped).
    void textValue(QByteArrayView utf8, Escaping escaping = Escaping::Text);
    void textValue(const QString &text, Escaping escaping = Escaping::Text) { textValue(QByteArrayView(text.toUtf8()), escaping); }
    // ":" and a value libical writes as it stands (addresses, URIs); false, appending nothing,
    // for one with a control character or backslash, which libical writes its own way.
    bool plainValue(QByteArrayView text);
    // ":" and a DATE or DATE-TIME value; false when libical would write it differently (a year
    // outside 0-9999).
    bool timeValue(const icaltimetype &t);

    // ":" and a DURATION or RECUR value in libical's own text; false, appending nothing, when
    // libical gives none.
    bool durationValue(const struct icaldurationtype &d);
    bool ruleValue(const struct icalrecurrencetype &r);

    // The CRLF, then libical's folding of the whole line.
    void finish();
    // Takes back everything appended since the line started.
    void cancel();
    // finish() when written, else cancel(); returns written.
    bool finishIf(bool written);

private:
    QByteArray &m_out;
    qsizetype m_start;
};

// A property or parameter name libical writes as it stands (letters, digits, '-').
bool isPlainName(QByteArrayView name);
// A value without control characters or backslashes, which addresses and URIs are written as.
bool isPlainValue(QByteArrayView text);

// libical's folding of the line (CRLF included) that starts at start and runs to the end of out.
void foldLine(QByteArray &out, qsizetype start);
// A DATE or DATE-TIME value as libical writes it; false, appending nothing, for a year outside
// 0-9999 or a field outside 0-99 (libical's printf would widen it).
bool appendTimeValue(QByteArray &out, const icaltimetype &t);

} // namespace ic
