// A loopback HTTP endpoint for the fuzz targets whose readers take a service's replies: one answer
// at a time to every connection (the request's head and body read, the answer written, closed).
#pragma once

#include <QByteArray>
#include <arpa/inet.h>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fuzz {

class LoopbackEndpoint {
public:
    LoopbackEndpoint()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port lets the kernel pick a free one, which getsockname reads back below.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_socket, 8) != 0)
            abort();
        socklen_t n = sizeof a;
        getsockname(m_socket, reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return m_port; }
    void setAnswer(const QByteArray &answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }

private:
    void serve()
    {
        for (;;) {
            const int c = accept(m_socket, nullptr, nullptr);
            if (c < 0)
                continue;
            QByteArray request;
            char buffer[4096];
            // -1 means the end of the head has not arrived yet, so the total length is unknown.
            qsizetype needed = -1;
            while (needed < 0 || request.size() < needed) {
                const ssize_t got = read(c, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, got);
                const qsizetype head = request.indexOf("\r\n\r\n");
                if (needed < 0 && head >= 0) {
                    const qsizetype at = request.toLower().indexOf("content-length:");
                    // Total request size: with the blank line at offset 60 and a content length of
                    // 12, 60 + 4 + 12 = 76 bytes. A missing or unreadable length counts as 0.
                    needed = head + 4 + (at >= 0 ? request.mid(at + 15, request.indexOf("\r\n", at) - at - 15).trimmed().toLongLong() : 0);
                }
            }
            QByteArray answer;
            {
                std::lock_guard lock(m_mutex);
                // Copied under the lock, so a slow client does not hold up setAnswer.
                answer = m_answer;
            }
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t n = write(c, answer.constData() + sent, size_t(answer.size() - sent));
                if (n <= 0)
                    break;
                sent += n;
            }
            close(c);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::mutex m_mutex;
    QByteArray m_answer;
};

} // namespace fuzz
