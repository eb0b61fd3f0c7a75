// The service side of the sync benchmarks: an HTTP/1.1 server on 127.0.0.1 in a thread of its own
// (keep-alive, Content-Length bodies), each reply written at once in one write; the handler gets
// the method, the target and the body and answers status and body. It counts the seconds spent
// making replies, so a run can tell the fake's own share.
#pragma once

#include "BenchFigures.h"

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

namespace km::bench {

class LoopbackServer : public QObject {
public:
    // Every member has an initialiser, so that {status, body} leaves the others out without a warning.
    struct Reply {
        int status = 200;
        QByteArray body{};
        QByteArray contentType = "application/json; charset=UTF-8";
        QByteArray headers{}; // further header lines, each ending in "\r\n"
    };
    using Handler = std::function<Reply(const QByteArray &method, const QByteArray &target, const QByteArray &body)>;

    explicit LoopbackServer(Handler handler) : m_handler(std::move(handler))
    {
        m_thread.start();
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_server = new QTcpServer(this);
                m_server->listen(QHostAddress::LocalHost);
                m_port = m_server->serverPort();
                connect(m_server, &QTcpServer::newConnection, this, [this] {
                    while (QTcpSocket *s = m_server->nextPendingConnection()) {
                        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                        connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                        connect(s, &QTcpSocket::disconnected, s, [this, s] {
                            m_buffers.remove(s);
                            s->deleteLater();
                        });
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~LoopbackServer() override
    {
        QMetaObject::invokeMethod(this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QByteArray root() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }
    // Seconds spent in the handler, and requests served, since the last reset.
    double servingSeconds() const { return double(m_servingNs.load()) / 1e9; }
    int requests() const { return m_requests.load(); }
    void resetCounts()
    {
        m_servingNs = 0;
        m_requests = 0;
    }

private:
    void serve(QTcpSocket *s)
    {
        QByteArray &buffer = m_buffers[s];
        buffer += s->readAll();
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            qsizetype length = 0;
            for (const QByteArray &line : buffer.left(headEnd).split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (buffer.size() < headEnd + 4 + length)
                return;
            const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
            const QByteArray body = buffer.mid(headEnd + 4, length);
            buffer.remove(0, headEnd + 4 + length);
            const auto t0 = Clock::now();
            const Reply reply = m_handler(requestLine.value(0), requestLine.value(1), body);
            m_servingNs += qint64(seconds(t0, Clock::now()) * 1e9);
            ++m_requests;
            s->write("HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status < 300 ? " OK" : " Error") +
                     "\r\nContent-Type: " + reply.contentType + "\r\n" + reply.headers + "Content-Length: " +
                     QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
        }
    }

    Handler m_handler;
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    std::atomic<qint64> m_servingNs{0};
    std::atomic<int> m_requests{0};
};

} // namespace km::bench
