// The handle of one request of HttpClient: cancel it, and read what is known of it. Copies share
// one request; a default ticket refers to none.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace km::web {

// What the network thread knows of a request; read under the mutex.
struct TicketState {
    mutable std::mutex mutex;
    bool cancelled = false;
    bool finished = false;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString requestLine;
    int attempts = 0;
    qint64 bytesReceived = 0;
    std::function<void()> cancelHook; // asks the network thread to end the request
};


class Ticket {
public:
    Ticket() = default;
    explicit Ticket(std::shared_ptr<TicketState> state) : m_state(std::move(state)) {}

    bool isValid() const { return m_state != nullptr; }
    // Ends the request and its retries; the callback then gets -999 (once), unless it already ran
    // or is about to.
    void cancel() const;
    bool isCancelled() const;
    bool isFinished() const;
    // Of the last answer; 0 before one.
    int statusCode() const;
    QList<QPair<QByteArray, QByteArray>> responseHeaders() const;
    QByteArray responseHeader(const QByteArray &name) const;
    // "METHOD address", credentials masked.
    QString requestLine() const;
    int attempts() const;
    qint64 bytesReceived() const;

    const std::shared_ptr<TicketState> &state() const { return m_state; }

private:
    std::shared_ptr<TicketState> m_state;
};

} // namespace km::web
