// A server process started on a port of its own choosing (port 0); the port is read from the line
// it prints when it listens.
//
//   km::test::ListeningPeer radicale;
//   ASSERT_TRUE(radicale.start("/usr/bin/radicale", {"--config", config},
//                              QRegularExpression("Listening on '?[^:]+:(\\d+)")));
//   QUrl("http://127.0.0.1:" + QString::number(radicale.port) + "/");
#pragma once

#include "peers/PeerProcess.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace km::test
{

class ListeningPeer
{
public:
    // Waits up to 60 s for the line; false when the peer exits first or never prints it.
    bool start(const QString &program, const QStringList &args, const QRegularExpression &listening,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    QByteArray output() const { return m_process.output() + m_process.errors(); }
    bool running() { return m_process.running(); }
    quint16 port = 0;

private:
    PeerProcess m_process;
};

} // namespace km::test
