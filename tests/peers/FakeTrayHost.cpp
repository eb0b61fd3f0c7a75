/*
 * Plays the tray watcher on a D-Bus connection and talks to the items that register with it. The
 * list of bus names in m_items is the shared state: a slot called over the bus adds a name, the
 * service watcher's signal takes it out, and the query and click methods use such a name as their
 * destination. start() has to succeed before items can find the watcher on the bus, and the
 * destructor then gives up both the path and the name. Calls to an item block for up to 10
 * seconds.
 */
#include "peers/FakeTrayHost.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QtEndian>

namespace km::test {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// An item registers by bus name, or by object path (then the caller's name is the service).
QString serviceOf(const QString &argument, const QString &sender)
{
    // "/StatusNotifierItem" sent by ":1.42" gives ":1.42", while "org.example.Item" is kept as it
    // is.
    return argument.startsWith(QLatin1Char('/')) ? sender : argument;
}

} // namespace

FakeTrayHost::FakeTrayHost(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus),
      m_watcher(new QDBusServiceWatcher(QString(), m_bus, QDBusServiceWatcher::WatchForUnregistration, this))
{
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString &service) {
        // The removal count guards the signal, so it goes out only for a name that was listed.
        if (m_items.removeAll(service) > 0) {
            m_watcher->removeWatchedService(service);
            emit StatusNotifierItemUnregistered(service);
        }
    });
}

FakeTrayHost::~FakeTrayHost()
{
    if (m_started) {
        m_bus.unregisterObject(kWatcherPath);
        m_bus.unregisterService(kWatcherService);
    }
}

bool FakeTrayHost::start()
{
    if (!m_bus.isConnected())
        return false;
    // The object is exported before the name is taken, so a client that reacts to the name finds
    // the object already there.
    if (!m_bus.registerObject(kWatcherPath, this,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                  QDBusConnection::ExportAllProperties))
        return false;
    if (!m_bus.registerService(kWatcherService)) {
        m_bus.unregisterObject(kWatcherPath);
        return false;
    }
    m_started = true;
    return true;
}

void FakeTrayHost::RegisterStatusNotifierItem(const QString &service)
{
    // message() has a caller only during a D-Bus call; a direct call with an object path yields an
    // empty name and is ignored.
    const QString name = serviceOf(service, calledFromDBus() ? message().service() : QString());
    if (name.isEmpty() || m_items.contains(name))
        return;
    m_items.append(name);
    // Watching starts before the check below: an item that left earlier is caught by the check,
    // one that leaves later by the watcher.
    m_watcher->addWatchedService(name);
    // The item may have gone between its call and now.
    if (!m_bus.interface()->isServiceRegistered(name).value()) {
        m_items.removeAll(name);
        m_watcher->removeWatchedService(name);
        return;
    }
    emit StatusNotifierItemRegistered(name);
}

void FakeTrayHost::RegisterStatusNotifierHost(const QString &)
{
    emit StatusNotifierHostRegistered();
}

QVariant FakeTrayHost::itemProperty(const QString &item, const QString &name) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(item, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({kItemInterface, name});
    // A call to a vanished item should fail, not make the bus launch a service.
    get.setAutoStartService(false);
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QList<QImage> FakeTrayHost::iconPixmaps(const QString &item) const
{
    QList<QImage> images;
    const QVariant value = itemProperty(item, QStringLiteral("IconPixmap"));
    // Qt hands over a structured type like this still marshalled; an invalid value from a failed
    // query also ends here.
    if (!value.canConvert<QDBusArgument>())
        return images;
    // a(iiay): width, height and ARGB32 pixels in network byte order.
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        int width = 0, height = 0;
        QByteArray data;
        arg.beginStructure();
        arg >> width >> height >> data;
        arg.endStructure();
        // A 22x22 icon needs 1936 bytes. A mismatched entry is skipped after endStructure(), so
        // the loop continues at the next one.
        if (width <= 0 || height <= 0 || data.size() != width * height * 4)
            continue;
        QImage image(width, height, QImage::Format_ARGB32);
        const auto *pixels = reinterpret_cast<const uchar *>(data.constData());
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // With width 22, the pixel at x=3, y=1 starts at byte 4 * (22 + 3) = 100.
            for (int x = 0; x < width; ++x)
                line[x] = qFromBigEndian<quint32>(pixels + 4 * (y * width + x));
        }
        images.append(image);
    }
    arg.endArray();
    return images;
}

bool FakeTrayHost::call(const QString &item, const QString &member, int x, int y) const
{
    QDBusMessage click = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, member);
    click.setArguments({x, y});
    click.setAutoStartService(false);
    // True means the item replied without an error, not that it did anything visible.
    return m_bus.call(click, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

bool FakeTrayHost::activate(const QString &item, int x, int y) const { return call(item, QStringLiteral("Activate"), x, y); }

bool FakeTrayHost::contextMenu(const QString &item, int x, int y) const
{
    return call(item, QStringLiteral("ContextMenu"), x, y);
}

} // namespace km::test
