// What a mail session says and hears, for the log, with credentials taken out: TLS data is dropped;
// every sent line that starts with "AUTH", every IMAP LOGIN or AUTHENTICATE command and every sent
// line that answers a "334" (SMTP) or "+" (IMAP) continuation is replaced; message data is reduced
// to its length; entries that are not UTF-8 are dropped.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace km::mail {

enum class EntryKind { Text, Received, Sent, SentRedacted, DataReceived, DataSent };

QString entryKindName(EntryKind kind);

class ProtocolLogger {
public:
    using Sink = std::function<void(EntryKind kind, const QString &text)>;

    explicit ProtocolLogger(Sink sink = {}) : m_sink(std::move(sink)) {}

    // One piece of libcurl's debug output (its info type and bytes).
    void feed(int curlInfoType, const QByteArray &bytes);
    bool isActive() const { return bool(m_sink); }

private:
    void emitEntry(EntryKind kind, const QByteArray &bytes);

    Sink m_sink;
    bool m_continuationPending = false;
};

} // namespace km::mail
