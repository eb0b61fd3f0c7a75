// The feed server of the subscribed-calendar benchmarks.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <mutex>

namespace km::bench {

// One file over HTTP/1.1 on 127.0.0.1, on its own thread; the body can be replaced between requests.
class FeedServer : public QObject {
public:
    FeedServer()
    {
        m_thread.start();
        moveToThread(&m_thread);
        QMetaObject::invokeMethod(this, [this] {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = m_server->nextPendingConnection())
                    connect(s, &QTcpSocket::readyRead, s, [this, s] {
                        m_request += s->readAll();
                        if (!m_request.contains("\r\n\r\n"))
                            return;
                        m_request.clear();
                        QByteArray body;
                        {
                            std::lock_guard lock(m_mutex);
                            body = m_body;
                        }
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/calendar\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n");
                        s->write(body);
                    });
            });
        }, Qt::BlockingQueuedConnection);
    }
    ~FeedServer() override
    {
        QMetaObject::invokeMethod(this, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    void setBody(const QByteArray &b)
    {
        std::lock_guard lock(m_mutex);
        m_body = b;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.ics").arg(m_port)); }

private:
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    std::mutex m_mutex;
    QByteArray m_body;
    QByteArray m_request;
};

} // namespace km::bench
