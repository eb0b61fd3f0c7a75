/*
 * Turns libcurl's debug output into readable entries for a sink. The info type of each piece
 * decides its treatment: protocol text is split into lines, message data becomes a byte count, and
 * what is left goes through one helper that decodes it and calls the sink. Received lines set a
 * flag that decides how the next sent line is logged, so pieces must be fed in the order libcurl
 * reports them.
 */
#include "platform/mail/ProtocolLogger.h"

#include <QList>
#include <QStringDecoder>
#include <curl/curl.h>
#include <optional>

namespace km::mail {

namespace {

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end an error too, instead of a state kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return s;
}

bool isCredentialCommand(const QByteArray &line)
{
    const QByteArray upper = line.trimmed().toUpper();
    if (upper.startsWith("AUTH"))
        return true;
    // IMAP: "<tag> LOGIN user pass", "<tag> AUTHENTICATE XOAUTH2 <base64>".
    const QList<QByteArray> words = upper.split(' ');
    return words.size() >= 2 && (words[1] == "LOGIN" || words[1].startsWith("AUTHENTICATE"));
}

} // namespace

QString entryKindName(EntryKind kind)
{
    switch (kind) {
    case EntryKind::Text: return QStringLiteral("text");
    case EntryKind::Received: return QStringLiteral("received");
    case EntryKind::Sent: return QStringLiteral("sent");
    case EntryKind::SentRedacted: return QStringLiteral("sent (private)");
    case EntryKind::DataReceived: return QStringLiteral("data received");
    case EntryKind::DataSent: return QStringLiteral("data sent");
    }
    return {};
}

void ProtocolLogger::emitEntry(EntryKind kind, const QByteArray &bytes)
{
    if (!m_sink)
        return;
    // Trimming also takes off the CR that splitting at LF leaves on a line.
    if (const std::optional<QString> text = strictUtf8(bytes))
        m_sink(kind, text->trimmed());
}

void ProtocolLogger::feed(int type, const QByteArray &bytes)
{
    switch (type) {
    case CURLINFO_TEXT:
        emitEntry(EntryKind::Text, bytes);
        break;
    case CURLINFO_HEADER_IN:
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            // Set anew by each received line that is not blank, so the last one decides: a "334"
            // line sets it, a "235" line after it clears it.
            m_continuationPending = line.startsWith("334") || line.startsWith("+ ") || line.trimmed() == "+";
            emitEntry(EntryKind::Received, line);
        }
        break;
    case CURLINFO_HEADER_OUT:
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            if (m_continuationPending || isCredentialCommand(line)) {
                // "AUTH PLAIN xyz" is logged as "AUTH (credential not logged)". In an answer to a
                // continuation the first word may itself be the secret, so there not even that
                // word is kept.
                const QByteArray word = line.trimmed().split(' ').value(0);
                // Only the command word stays; the rest may be a credential.
                emitEntry(EntryKind::SentRedacted,
                          m_continuationPending ? QByteArray("(credential not logged)") : word + " (credential not logged)");
                // One continuation covers one sent line; the next is judged by its own words.
                m_continuationPending = false;
                continue;
            }
            emitEntry(EntryKind::Sent, line);
        }
        break;
    case CURLINFO_DATA_IN:
        emitEntry(EntryKind::DataReceived, QByteArray::number(bytes.size()) + " bytes");
        break;
    case CURLINFO_DATA_OUT:
        emitEntry(EntryKind::DataSent, QByteArray::number(bytes.size()) + " bytes");
        break;
    default: // TLS data never reaches the log
        break;
    }
}

} // namespace km::mail
