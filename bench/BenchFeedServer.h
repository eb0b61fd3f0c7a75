// The feed server of the subscribed-calendar benchmarks.
#pragma once

#include <QByteArray>
#include <QString>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <mutex>

namespace km::bench {

// A feed of n typical events: title, place, a 380-byte description, every tenth a weekly series
// (about 650 bytes an event). firstSummary is appended to the first event's title.
inline QByteArray typicalFeed(qsizetype n, const QByteArray &firstSummary = {})
{
    QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Feed//EN\r\nX-WR-CALNAME:Bench feed\r\n";
    const QByteArray padding(380, 'x');
    for (qsizetype i = 0; i < n; ++i) {
        // Days stay within 1 to 28, so each date exists in every month, and hours run from 8 to
        // 17. For i = 30 the day is 3, the month 2 and the hour 8, which gives
        // DTSTART:20260203T080000Z.
        const int day = 1 + i % 28, month = 1 + (i / 28) % 12, hour = 8 + i % 10;
        out += "BEGIN:VEVENT\r\nUID:bench-" + QByteArray::number(i) + "@feed.test\r\nDTSTAMP:20260101T000000Z\r\n";
        out += QStringLiteral("DTSTART:2026%1%2T%3%4\r\nDTEND:2026%1%2T%5%4\r\n")
                   .arg(month, 2, 10, QLatin1Char('0'))
                   .arg(day, 2, 10, QLatin1Char('0'))
                   .arg(hour, 2, 10, QLatin1Char('0'))
                   .arg(QStringLiteral("0000Z"))
                   .arg(hour + 1, 2, 10, QLatin1Char('0'))
                   .toLatin1();
        if (i % 10 == 0)
            out += "RRULE:FREQ=WEEKLY;COUNT=20\r\n";
        out += "SUMMARY:Event " + QByteArray::number(i) + (i == 0 ? firstSummary : QByteArray()) + "\r\n";
        out += "LOCATION:Room " + QByteArray::number(i % 40) + "\r\n";
        out += "DESCRIPTION:" + padding + "\r\nEND:VEVENT\r\n";
    }
    return out + "END:VCALENDAR\r\n";
}

// One file over HTTP/1.1 on 127.0.0.1, on its own thread; the body can be replaced between requests.
class FeedServer : public QObject {
public:
    FeedServer()
    {
        m_thread.start();
        // This has to come before the blocking call below: a blocking queued call to an object of
        // the calling thread would wait for itself.
        moveToThread(&m_thread);
        // The server is created on m_thread, so its sockets and their signals are handled there.
        // The call blocks until the lambda is done, so m_port is set before the constructor
        // returns and url() can read it without a lock.
        QMetaObject::invokeMethod(this, [this] {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost);
            m_port = m_server->serverPort();
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *s = m_server->nextPendingConnection())
                    connect(s, &QTcpSocket::readyRead, s, [this, s] {
                        m_request += s->readAll();
                        // A request head can arrive in several pieces; nothing is answered until
                        // its closing blank line is there. The head is not parsed, so any method
                        // or path gets the same body.
                        if (!m_request.contains("\r\n\r\n"))
                            return;
                        m_request.clear();
                        QByteArray body;
                        {
                            // The lock covers just the copy, so a setBody() from another thread
                            // never waits for the socket writes, and a reply's length and body
                            // come from the same value.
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
        // The server is deleted on the thread it lives on. This needs the event loop still
        // running, so it comes before quit().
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
