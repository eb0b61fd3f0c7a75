/*
 * Publishes a status item on the session bus by the StatusNotifierItem protocol and keeps track of
 * whether a host shows it. The constructor exports the object, takes a bus name and then registers
 * that name with the watcher service; a watcher that starts or restarts later gets a new
 * registration. The exported object answers the host's property reads from the item and turns the
 * host's calls into the item's signals. A generation number, raised whenever the watcher changes,
 * discards answers to questions put to an earlier one.
 */
#include "app/StatusNotifierItem.h"

#include "app/DBusMenuExporter.h"
#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QPointer>
#include <QtEndian>

namespace km::app {

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The first answer of a watcher that is there at start: long enough for a busy panel.
constexpr int kStartupCallTimeoutMs = 3000;

// QtDBus has to know these types before it can send them as properties, so the constructor calls
// this ahead of registering the object. The static makes the registration happen once per process.
void registerSniTypes()
{
    static const bool once = [] {
        qDBusRegisterMetaType<SniIconPixmap>();
        qDBusRegisterMetaType<SniIconPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)once;
}

} // namespace

// The order of the fields is the layout on the bus: width, height, bytes. The reading operator
// below has to keep the same order, and so do the two for the tooltip.
QDBusArgument &operator<<(QDBusArgument &arg, const SniIconPixmap &pixmap)
{
    arg.beginStructure();
    arg << pixmap.width << pixmap.height << pixmap.bytes;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniIconPixmap &pixmap)
{
    arg.beginStructure();
    arg >> pixmap.width >> pixmap.height >> pixmap.bytes;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &tip)
{
    arg.beginStructure();
    arg << tip.iconName << tip.pixmaps << tip.title << tip.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &tip)
{
    arg.beginStructure();
    arg >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    arg.endStructure();
    return arg;
}

// The item is parent as well as target, so m_item stays valid for as long as this object exists.
SniObject::SniObject(StatusNotifierItem *item) : QObject(item), m_item(item) {}

QString SniObject::id() const { return m_item->id(); }
QString SniObject::title() const { return m_item->title(); }
SniIconPixmapList SniObject::iconPixmap() const { return m_item->m_pixmaps; }

SniToolTip SniObject::toolTip() const
{
    SniToolTip tip;
    tip.title = m_item->title();
    return tip;
}

QDBusObjectPath SniObject::menu() const { return QDBusObjectPath(DBusMenuExporter::kPath); }

void SniObject::Activate(int x, int y) { emit m_item->activated(QPoint(x, y)); }

// A middle click: nothing of its own.
void SniObject::SecondaryActivate(int, int) {}

void SniObject::ContextMenu(int x, int y)
{
    // After the reply: the menu's own loop must not hold the host's call.
    QPointer<StatusNotifierItem> item = m_item;
    // The call is queued, so the host gets its reply first. The guarded pointer covers an item
    // destroyed before the event is handled.
    QMetaObject::invokeMethod(
        m_item, [item, x, y] {
            if (item)
                emit item->contextMenuRequested(QPoint(x, y));
        },
        Qt::QueuedConnection);
}

void SniObject::Scroll(int, const QString &) {}

SniIconPixmapList StatusNotifierItem::pixmapsOf(const QIcon &icon)
{
    SniIconPixmapList list;
    QList<QSize> sizes = icon.availableSizes();
    // An icon that lists no sizes of its own, as a scalable one may, is rendered at three common
    // panel sizes.
    if (sizes.isEmpty())
        sizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32)};
    for (const QSize &size : sizes) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniIconPixmap p;
        // The sizes come from the image and not from the request, since QIcon may return a smaller
        // pixmap than asked for; the byte count must match them.
        p.width = image.width();
        p.height = image.height();
        // Four bytes per pixel: 22 by 22 takes 1936 bytes.
        p.bytes.resize(qsizetype(p.width) * p.height * 4);
        auto *out = reinterpret_cast<quint32 *>(p.bytes.data());
        for (int row = 0; row < image.height(); ++row) {
            const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(row));
            // The protocol wants the bytes in the order alpha, red, green, blue on any machine.
            // The pixel 0xFF102030 goes out as FF 10 20 30, also where the processor stores the
            // low byte first.
            for (int col = 0; col < image.width(); ++col)
                *out++ = qToBigEndian<quint32>(in[col]);
        }
        list.append(p);
    }
    return list;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, const QString &id, const QString &title, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_id(id), m_title(title)
{
    registerSniTypes();
    // Without a bus nothing is exported; setIcon() and setMenu() test for the objects made below
    // before they use them.
    if (!m_connection.isConnected())
        return;
    m_object = new SniObject(this);
    m_menu = new DBusMenuExporter(m_connection, this);
    // The object is exported before the name is taken and announced, so that a host which reads
    // the properties at once finds them.
    m_objectRegistered = m_connection.registerObject(
        kItemPath, m_object,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties);
    if (!m_objectRegistered) {
        KM_LOG_WARN(QStringLiteral("[StatusNotifierItem] the item could not be published at %1").arg(kItemPath));
        return;
    }
    static int instance = 0;
    // The counter keeps several items of one process apart: process 4242 takes names ending in
    // 4242-1 and then 4242-2.
    const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++instance);
    if (!m_connection.registerService(name)) {
        KM_LOG_WARN(QStringLiteral("[StatusNotifierItem] the bus name %1 could not be taken").arg(name));
        return;
    }
    // Set after the name was really taken; the destructor gives back a name only when this is
    // filled.
    m_service = name;

    // Watching starts before the check for a running watcher, so one that appears in between is
    // not missed.
    m_watcher = new QDBusServiceWatcher(kWatcherService, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { watcherOwnerChanged(owner); });
    // Both host signals lead to a new read of the property. One host leaving does not mean that
    // none is left, so the signal alone would not settle it.
    m_connection.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostRegistered"),
                         this, SLOT(readHostRegisteredSlot()));
    m_connection.connect(kWatcherService, kWatcherPath, kWatcherService, QStringLiteral("StatusNotifierHostUnregistered"),
                         this, SLOT(readHostRegisteredSlot()));

    // A watcher that is there now is asked at once, so that the program knows whether anything shows it.
    if (m_connection.interface() && m_connection.interface()->isServiceRegistered(kWatcherService).value()) {
        QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kPropertiesInterface, QStringLiteral("Get"));
        get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        // Blocks for up to three seconds. The result goes straight into the member without a
        // signal, because nothing can be connected to this object during its construction; the
        // creator has to ask for the state.
        const QDBusMessage reply = m_connection.call(get, QDBus::Block, kStartupCallTimeoutMs);
        // A watcher that does not answer is taken at its word of being there.
        m_hostAvailable = reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
                          qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
        ++m_watcherGeneration;
        registerWithWatcher();
    }
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (!m_service.isEmpty())
        m_connection.unregisterService(m_service);
    if (m_objectRegistered)
        m_connection.unregisterObject(kItemPath);
}

void StatusNotifierItem::readHostRegisteredSlot() { readHostRegistered(); }

void StatusNotifierItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    // Converted once here, so that each property read is answered from the finished list. The list
    // must be in place before NewIcon is sent, since that signal makes the host read it.
    m_pixmaps = pixmapsOf(icon);
    if (m_object)
        emit m_object->NewIcon();
}

void StatusNotifierItem::setMenu(QMenu *menu)
{
    if (m_menu)
        m_menu->setMenu(menu);
}

void StatusNotifierItem::watcherOwnerChanged(const QString &owner)
{
    // Raised for a loss as well as for a new owner, and before anything else, so that answers
    // still on their way count as outdated.
    ++m_watcherGeneration;
    if (owner.isEmpty()) {
        KM_LOG_INFO(QStringLiteral("[StatusNotifierItem] the status area host went away"));
        setHostAvailable(false);
        return;
    }
    KM_LOG_INFO(QStringLiteral("[StatusNotifierItem] a status area host appeared: registering"));
    // A new watcher knows nothing of items registered with the one before it, so the item
    // announces itself again.
    registerWithWatcher();
    readHostRegistered();
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    // Asynchronous, so a slow panel does not hold up the program. The pending call belongs to this
    // item and deletes itself once it has finished.
    auto *pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [pending] {
        pending->deleteLater();
        const QDBusPendingReply<> reply = *pending;
        if (reply.isError())
            KM_LOG_WARN(QStringLiteral("[StatusNotifierItem] the watcher refused the item: %1").arg(reply.error().message()));
    });
}

void StatusNotifierItem::readHostRegistered()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kPropertiesInterface, QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *pending = new QDBusPendingCallWatcher(m_connection.asyncCall(get), this);
    // A question sent at generation 2 may be answered after the watcher left and the number became
    // 3. That late "true" would report a host that is gone, so it is dropped.
    const int generation = m_watcherGeneration;
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, generation] {
        pending->deleteLater();
        if (generation != m_watcherGeneration)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *pending;
        if (reply.isError()) {
            // No watcher any more answers nothing; one that is there is taken at its word.
            setHostAvailable(m_connection.interface() && m_connection.interface()->isServiceRegistered(kWatcherService).value());
            return;
        }
        setHostAvailable(reply.value().variant().toBool());
    });
}

void StatusNotifierItem::setHostAvailable(bool available)
{
    // Repeated reads with the same result stay silent; listeners hear of real changes only.
    if (available == m_hostAvailable)
        return;
    m_hostAvailable = available;
    emit hostAvailabilityChanged(available);
}

} // namespace km::app
