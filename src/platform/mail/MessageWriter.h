// The bytes of one mail message: From, To, Cc (Bcc only in the envelope), Subject (RFC 2047 when not
// ASCII), Date, Message-ID, MIME-Version, and a multipart/mixed body of a UTF-8 quoted-printable text
// (or HTML) part and the attachments, base64. An .ics attachment is
// "text/calendar; charset=UTF-8; method=<its METHOD>" (RFC 6047). CRLF line ends, lines of at most
// 998 octets. Boundary, date and message id can be set, so the output can be compared byte for byte.
//
// Addresses and names come from other people's invitations: a mailbox that is not a plain address
// is left out of the headers and the envelope (with a log line), and display names are quoted or
// encoded, so no CR, LF or NUL ever reaches a header.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace km::mail {

struct Address {
    QString displayName; // may be empty
    QString mailbox;     // local@domain

    static Address withMailbox(const QString &mailbox) { return {QString(), mailbox}; }
};

// A plain address "local@domain": printable ASCII without spaces, quotes, angle brackets,
// parentheses, commas, semicolons, backslashes or a second "@"; at most 254 characters.
bool isAddrSpec(const QString &mailbox);

struct Attachment {
    QByteArray data;
    QString fileName;
    QByteArray contentType; // empty: chosen from the name (.ics: text/calendar with its METHOD)
};

class MessageWriter {
public:
    MessageWriter();

    void setFrom(const Address &from) { m_from = from; }
    void setTo(const QList<Address> &to) { m_to = to; }
    void setCc(const QList<Address> &cc) { m_cc = cc; }
    void setBcc(const QList<Address> &bcc) { m_bcc = bcc; }
    void setSubject(const QString &subject) { m_subject = subject; }
    void setBody(const QString &text, bool isHTML);
    void addAttachment(const Attachment &attachment) { m_attachments.append(attachment); }

    void setBoundary(const QByteArray &boundary) { m_boundary = boundary; }
    void setDate(const QDateTime &date) { m_date = date; }
    void setMessageID(const QByteArray &messageID) { m_messageID = messageID; }

    // The message; empty when there is no valid From or no valid recipient.
    QByteArray bytes() const;
    // The envelope: the valid mailboxes of To, Cc and Bcc, each once.
    QStringList envelopeRecipients() const;
    QString envelopeSender() const;

    // Pieces, for tests.
    static QByteArray encodedWord(const QString &text);
    static QByteArray quotedPrintable(const QByteArray &utf8);
    static QByteArray base64Lines(const QByteArray &data);
    // The METHOD of an iCalendar text ("REQUEST", ...), empty when there is none.
    static QByteArray calendarMethod(const QByteArray &ics);

private:
    QByteArray addressHeader(const char *name, const QList<Address> &list) const;

    Address m_from;
    QList<Address> m_to, m_cc, m_bcc;
    QString m_subject;
    QString m_body;
    bool m_isHTML = false;
    QList<Attachment> m_attachments;
    QByteArray m_boundary;
    QDateTime m_date;
    QByteArray m_messageID;
};

} // namespace km::mail
