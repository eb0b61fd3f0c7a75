// The status item as a StatusNotifierItem of our own on the session bus: its icon, its menu over
// com.canonical.dbusmenu, and its registration with the StatusNotifierWatcher, renewed whenever a
// watcher appears (a panel started after the program, or restarted).
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QIcon>
#include <QObject>
#include <QPoint>

class QDBusServiceWatcher;
class QMenu;

namespace km::app {

class DBusMenuExporter;
class StatusNotifierItem;

// (iiay): one image, ARGB32 in network byte order.
struct SniIconPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using SniIconPixmapList = QList<SniIconPixmap>;
// (sa(iiay)ss): icon name, images, title, text.
struct SniToolTip {
    QString iconName;
    SniIconPixmapList pixmaps;
    QString title;
    QString text;
};

QDBusArgument &operator<<(QDBusArgument &arg, const SniIconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &arg, SniIconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &tip);
const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &tip);

// The object on the bus.
class SniObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(km::app::SniIconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(km::app::SniIconPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(km::app::SniIconPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(km::app::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit SniObject(StatusNotifierItem *item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const;
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    SniIconPixmapList iconPixmap() const;
    SniIconPixmapList noPixmaps() const { return {}; }
    SniToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};

class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    static inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");

    // Takes its bus name and publishes the item and its menu; registers as soon as a watcher is
    // there. id: the item's stable name (hosts remember hidden items by it); title: what hosts show.
    StatusNotifierItem(QDBusConnection connection, const QString &id, const QString &title, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // The item's own bus name, or empty when it could not be published.
    QString serviceName() const { return m_service; }
    // A watcher with a host is there to show the item.
    bool hostAvailable() const { return m_hostAvailable; }

    void setIcon(const QIcon &icon);
    QIcon icon() const { return m_icon; }
    void setMenu(QMenu *menu);
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    static SniIconPixmapList pixmapsOf(const QIcon &icon);

signals:
    void activated(QPoint at);
    void contextMenuRequested(QPoint at);
    void hostAvailabilityChanged(bool available);

private slots:
    void readHostRegisteredSlot();

private:
    void watcherOwnerChanged(const QString &owner);
    void registerWithWatcher();
    void readHostRegistered();
    void setHostAvailable(bool available);

    friend class SniObject;
    QDBusConnection m_connection;
    QString m_id;
    QString m_title;
    QString m_service;
    SniObject *m_object = nullptr;
    DBusMenuExporter *m_menu = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    QIcon m_icon;
    SniIconPixmapList m_pixmaps;
    bool m_objectRegistered = false;
    bool m_hostAvailable = false;
    // Bumped on every new watcher: late answers of an earlier one are dropped.
    int m_watcherGeneration = 0;
};

} // namespace km::app

Q_DECLARE_METATYPE(km::app::SniIconPixmap)
Q_DECLARE_METATYPE(km::app::SniToolTip)
