/*
 * Supplies two things to tests of an unreachable service: an address whose port has just been
 * closed, and the sync errors stored for an account as comparable text lines.
 */
#include "support/UnreachableService.h"

#include "model/ItemContainers.h"
#include "store/KMCalCalendarStore.h"

#include <QTcpServer>
#include <algorithm>

namespace km::test {

QString closedLoopbackAddress()
{
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return {};
    // Read before close(), after which serverPort() gives 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QStringList syncErrorMessages(const QString &accountTitle)
{
    struct Row {
        double created;
        QString text;
    };
    QList<Row> rows;
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return {};
    store->performBlockAndWait([&](KMCalCalendarStore *s) {
        // The rows copy out plain values, so no managed object is used outside the store's block.
        for (const auto &m : ItemContainers::fetch(s, QStringLiteral("KMUserMessage"), true,
                                                   QStringLiteral("key1 == %@ AND key2 == %@"),
                                                   {QStringLiteral("SyncError"), accountTitle}))
            rows << Row{m->value(u"createdDate").value<km::Date>().seconds(),
                        QStringLiteral("%1 | %2 | %3")
                            .arg(QString::number(m->value(u"code").toLongLong()), m->value(u"title").toString(),
                                 m->value(u"text").toString())};
    });
    // Stable, so messages with the same creation time keep the order of the fetch.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.created < b.created; });
    QStringList out;
    for (const Row &r : rows)
        out << r.text;
    return out;
}

} // namespace km::test
