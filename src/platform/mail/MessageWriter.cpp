/*
 * Turns the stored fields into the bytes of a MIME message and, separately, into its envelope.
 * bytes() first asks for the envelope and gives up when sender or recipients are empty; then it
 * writes the headers, the body part and the attachments in order, each through the encoder that
 * fits. isAddrSpec() decides for both headers and envelope, so an address refused in one is
 * refused in the other. The setters may be called in any order before bytes(), which changes
 * nothing and can be repeated with the same result.
 */
#include "platform/mail/MessageWriter.h"

#include "platform/base/Log.h"

#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>

namespace km::mail {

// Stricter than the mail standards on characters, but the domain needs no dot: "root@localhost"
// passes. Callers rely on an accepted mailbox being pure ASCII when they convert it with
// toLatin1().
bool isAddrSpec(const QString &mailbox)
{
    if (mailbox.isEmpty() || mailbox.size() > 254)
        return false;
    const qsizetype at = mailbox.indexOf(u'@');
    // Covers a missing "@" (-1), an empty local part (0), a second "@" and an empty domain.
    if (at <= 0 || at != mailbox.lastIndexOf(u'@') || at == mailbox.size() - 1)
        return false;
    for (QChar c : mailbox) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u >= 0x7F)
            return false;
        if (QStringView(u"\"<>()[],;:\\").contains(c))
            return false;
    }
    const QStringView domain = QStringView(mailbox).mid(at + 1);
    return !domain.startsWith(u'.') && !domain.endsWith(u'.') && !domain.contains(u"..");
}

namespace {

// Tabs and other controls count as not plain, so text holding them gets encoded. An empty text is
// plain.
bool isPlainAscii(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return false;
    return true;
}

// A display name as a quoted string, or as encoded words when it is not plain ASCII.
QByteArray displayNamePhrase(const QString &name)
{
    // Line breaks become spaces before the plain-text test; otherwise a name would be encoded just
    // for holding one.
    QString clean = name;
    clean.remove(QChar(0));
    clean.replace(u'\r', u' ').replace(u'\n', u' ');
    clean = clean.simplified();
    if (clean.isEmpty())
        return {};
    if (!isPlainAscii(clean))
        return MessageWriter::encodedWord(clean);
    // The quotes keep a comma in "Doe, Ann" from splitting the address list; a quote or backslash
    // inside gets a backslash in front.
    QByteArray out = "\"";
    for (QChar c : clean) {
        if (c == u'"' || c == u'\\')
            out += '\\';
        out += char(c.unicode());
    }
    return out + '"';
}

// Uses fixed English names, since the format does not follow the user's locale. d must be valid:
// its day and month numbers, less one, index the tables. An offset of -12600 s gives 210 minutes,
// written "-0330".
QByteArray rfc5322Date(const QDateTime &d)
{
    static const char *days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int offset = d.offsetFromUtc();
    const int a = std::abs(offset) / 60;
    return QByteArray(days[d.date().dayOfWeek() - 1]) + ", " + QByteArray::number(d.date().day()) + " "
           + months[d.date().month() - 1] + " " + QByteArray::number(d.date().year()) + " "
           + d.time().toString(QStringLiteral("HH:mm:ss")).toLatin1() + " " + (offset < 0 ? "-" : "+")
           + QByteArray::number(a / 60).rightJustified(2, '0') + QByteArray::number(a % 60).rightJustified(2, '0');
}

// A file name for a header parameter: no quotes, backslashes or controls.
QByteArray safeFileName(const QString &name)
{
    // Replaces one for one, so 'a/b".pdf' becomes "a_b_.pdf", which can stand between the quotes
    // that bytes() writes.
    QString clean;
    for (QChar c : name)
        clean += (c.unicode() < 0x20 || c == u'"' || c == u'\\' || c == u'/' || c.unicode() == 0x7F) ? QChar(u'_') : c;
    if (clean.isEmpty())
        clean = QStringLiteral("attachment");
    return isPlainAscii(clean) ? clean.toLatin1() : MessageWriter::encodedWord(clean);
}

} // namespace

// Date and message id are fixed here, not in bytes(): use a new writer for each message, or set
// both again.
MessageWriter::MessageWriter()
    : m_boundary("Almander-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)),
      m_date(QDateTime::currentDateTime()),
      m_messageID("<" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
                  (QSysInfo::machineHostName().isEmpty() ? QByteArray("localhost") : QSysInfo::machineHostName().toLatin1()) + ">")
{
}

void MessageWriter::setBody(const QString &text, bool isHTML)
{
    m_body = text;
    m_isHTML = isHTML;
}

// Adjacent encoded words are separated by a fold, which readers drop when decoding, so no space
// enters the text. Empty text gives empty output.
QByteArray MessageWriter::encodedWord(const QString &text)
{
    // Encoded words of at most 75 characters, split between characters, never inside one.
    QByteArray out;
    QByteArray chunk;
    const QString s = text;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A surrogate pair is taken as one piece, so its four UTF-8 bytes stay in the same word.
        const qsizetype n = s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
        const QByteArray piece = s.mid(i, n).toUtf8();
        // Base64 size once the piece is added. 45 bytes give 60 characters, 72 with the 12 of the
        // frame; 46 would give 64, so the chunk is written out first.
        if ((chunk.size() + piece.size() + 2) / 3 * 4 > 60)
            flush();
        chunk += piece;
        i += n - 1;
    }
    flush();
    return out;
}

// Tokens are a single character or a whole "=XX", and a soft break falls only between them. The
// limit of 75 leaves room for the "=" of that break, for 76 in all.
QByteArray MessageWriter::quotedPrintable(const QByteArray &utf8)
{
    QByteArray out;
    qsizetype lineLength = 0;
    auto put = [&](const QByteArray &token) {
        if (lineLength + token.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += token;
        lineLength += token.size();
    };
    // LF and CRLF input both end up as CRLF. A lone CR is not a line end here and becomes "=0D".
    const QByteArray text = QByteArray(utf8).replace("\r\n", "\n");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            // Trailing blanks before a line end are encoded.
            if (out.endsWith(' ') || out.endsWith('\t')) {
                // Takes the blank back and writes it as "=20" or "=09". Only the last one needs
                // it: the blanks before it no longer end the line. Going through put() again
                // matters: at length 75 the line drops to 74, and three more characters need a
                // soft break first.
                const char last = out.back();
                out.chop(1);
                --lineLength;
                put(QByteArray("=") + QByteArray::number(uchar(last), 16).toUpper().rightJustified(2, '0'));
            }
            out += "\r\n";
            lineLength = 0;
        } else if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
            put(QByteArray(1, char(c)));
        } else {
            put(QByteArray("=") + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
        }
    }
    return out;
}

// 76 characters hold 57 bytes: 100 bytes give 136 characters, in lines of 76 and 60. The output
// ends with CRLF, so the next boundary starts on a new line without an extra break.
QByteArray MessageWriter::base64Lines(const QByteArray &data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// Looks only at the lines before the first event, and the first METHOD decides. The value goes
// into a Content-Type header, so one with characters other than letters, digits and "-" counts as
// none.
QByteArray MessageWriter::calendarMethod(const QByteArray &ics)
{
    for (QByteArray line : ics.split('\n')) {
        line = line.trimmed();
        if (line.toUpper().startsWith("METHOD:")) {
            QByteArray m = line.mid(7).trimmed().toUpper();
            for (char c : m)
                if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-'))
                    return {};
            return m;
        }
        if (line.toUpper().startsWith("BEGIN:VEVENT"))
            break;
    }
    return {};
}

// Returns nothing when no address is left, so the message gets no empty "Cc:" line.
QByteArray MessageWriter::addressHeader(const char *name, const QList<Address> &list) const
{
    QList<QByteArray> items;
    for (const Address &a : list) {
        if (!isAddrSpec(a.mailbox)) {
            // Logs the length and the header name, not the address itself.
            KM_LOG_WARN(QStringLiteral("[MessageWriter] Left out an address that is no plain mail address (%1 characters) "
                                       "from %2")
                            .arg(a.mailbox.size())
                            .arg(QString::fromLatin1(name)));
            continue;
        }
        const QByteArray phrase = displayNamePhrase(a.displayName);
        items << (phrase.isEmpty() ? a.mailbox.toLatin1() : phrase + " <" + a.mailbox.toLatin1() + ">");
    }
    if (items.isEmpty())
        return {};
    QByteArray out = QByteArray(name) + ": ";
    qsizetype lineLength = out.size();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QByteArray item = items[i] + (i + 1 < items.size() ? "," : "");
        if (i > 0) {
            // The 1 is the separating space: after 44 characters an item of 31 still fits (76),
            // one of 32 starts a new line. Items are not split here. One that already holds folds
            // is counted at full size, which can only cause an earlier break.
            if (lineLength + item.size() + 1 > 76) {
                out += "\r\n ";
                lineLength = 1;
            } else {
                out += ' ';
                ++lineLength;
            }
        }
        out += item;
        lineLength += item.size();
    }
    return out + "\r\n";
}

QStringList MessageWriter::envelopeRecipients() const
{
    QStringList out;
    for (const QList<Address> *list : {&m_to, &m_cc, &m_bcc})
        for (const Address &a : *list)
            if (isAddrSpec(a.mailbox) && !out.contains(a.mailbox, Qt::CaseInsensitive))
                out << a.mailbox;
    return out;
}

QString MessageWriter::envelopeSender() const { return isAddrSpec(m_from.mailbox) ? m_from.mailbox : QString(); }

QByteArray MessageWriter::bytes() const
{
    // Bcc counts here though it is not written below, so a message with only Bcc recipients is
    // valid and has neither To nor Cc.
    if (envelopeSender().isEmpty() || envelopeRecipients().isEmpty())
        return {};
    QByteArray out;
    out += addressHeader("From", {m_from});
    out += addressHeader("To", m_to);
    out += addressHeader("Cc", m_cc);
    QString subject = m_subject;
    subject.remove(QChar(0));
    subject.replace(u'\r', u' ').replace(u'\n', u' ');
    // A plain subject is written on one line; the limit of 900 keeps that line under 998 octets. A
    // longer one is encoded even if ASCII, because encodedWord() folds.
    out += "Subject: " + (isPlainAscii(subject) && subject.size() < 900 ? subject.toLatin1() : encodedWord(subject)) + "\r\n";
    out += "Date: " + rfc5322Date(m_date) + "\r\n";
    // Written as it stands: a value given to setMessageID() must bring its own angle brackets.
    out += "Message-ID: " + m_messageID + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + m_boundary + "\"\r\n\r\n";
    out += "--" + m_boundary + "\r\n";
    out += QByteArray("Content-Type: ") + (m_isHTML ? "text/html" : "text/plain") + "; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
    // The line break before a boundary belongs to the boundary: the body keeps its own last one.
    out += quotedPrintable(m_body.toUtf8()) + "\r\n";
    for (const Attachment &a : m_attachments) {
        // A given type is used unchanged, with the name parameter appended, and gets no charset or
        // method from here.
        QByteArray type = a.contentType;
        if (type.isEmpty()) {
            if (a.fileName.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive)) {
                type = "text/calendar; charset=UTF-8";
                // The parameter has to agree with the METHOD in the data, so it is read from there
                // and left out when there is none.
                if (const QByteArray method = calendarMethod(a.data); !method.isEmpty())
                    type += "; method=" + method;
            } else {
                type = "application/octet-stream";
            }
        }
        const QByteArray name = safeFileName(a.fileName);
        out += "--" + m_boundary + "\r\n";
        out += "Content-Type: " + type + "; name=\"" + name + "\"\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(a.data);
    }
    // The trailing "--" marks the end of the last part.
    out += "--" + m_boundary + "--\r\n";
    return out;
}

} // namespace km::mail
