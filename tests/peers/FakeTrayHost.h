// A stand-in for the desktop's status area on the session bus: it owns
// org.kde.StatusNotifierWatcher, answers that a host is registered (so QSystemTrayIcon offers a
// StatusNotifierItem), records the items that register and drops them when their bus name goes.
// A test then reads an item's properties and sends it the clicks a panel sends.
//
//   km::test::FakeTrayHost host;
//   ASSERT_TRUE(host.start());
//   waitUntil([&] { return !host.items().isEmpty(); });
//   QList<QImage> icons = host.iconPixmaps(host.items().first());
//   host.activate(host.items().first());
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QImage>
#include <QObject>
#include <QStringList>

class QDBusServiceWatcher;

namespace km::test {

class FakeTrayHost : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit FakeTrayHost(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~FakeTrayHost() override;

    // Exports the watcher and takes its name; false when the name is owned already.
    bool start();

    // The bus names of the registered items, oldest first.
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The item's IconPixmap images (every size it offers), as ARGB32; empty when it answers none.
    QList<QImage> iconPixmaps(const QString &item) const;
    // The item's property, invalid when it does not answer.
    QVariant itemProperty(const QString &item, const QString &name) const;
    // A left click and a right click on the item, at a point of the screen.
    bool activate(const QString &item, int x = 0, int y = 0) const;
    bool contextMenu(const QString &item, int x = 0, int y = 0) const;

public slots:
    void RegisterStatusNotifierItem(const QString &service);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    bool call(const QString &item, const QString &member, int x, int y) const;

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher;
    QStringList m_items;
    bool m_started = false;
};

} // namespace km::test
