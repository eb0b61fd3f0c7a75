/*
 * Runs a dbus-daemon on a configuration written to a temporary directory and takes the bus address
 * from the first line it prints. The address stays empty until that line is complete, so it also
 * marks a successful start for the destructor.
 */
#include "peers/PrivateBus.h"

#include <QFile>
#include <QThread>

namespace km::test {

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    // After a failed start the address is empty, and the destructor of m_daemon kills whatever
    // still runs.
    if (!m_address.isEmpty())
        m_daemon.terminate(10000);
}

bool PrivateBus::start()
{
    if (!m_dir.isValid())
        return false;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <listen>unix:dir=%1</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow user=\"*\"/>\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n")
                .arg(m_dir.path())
                .toUtf8());
    // Closing flushes the configuration to disk before the daemon reads it.
    f.close();
    if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                         QStringLiteral("--print-address=1")}))
        return false;
    // At most 1000 rounds of 10 ms, about ten seconds, cut short when the daemon exits.
    for (int i = 0; i < 1000 && m_daemon.running(); ++i) {
        const QByteArray out = m_daemon.output();
        // The newline shows that the address was written in full; without this check a partly
        // written line could be taken.
        if (out.contains('\n')) {
            m_address = QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed();
            return !m_address.isEmpty();
        }
        QThread::msleep(10);
    }
    return false;
}

QString PrivateBus::errors() const { return QString::fromUtf8(m_daemon.errors()); }

} // namespace km::test
