// The computer's position for the location search: the last known position with its time, started
// and stopped on demand, and the authorisation to ask for it. The program's source is GeoClue2 on
// the system bus; a factory registered at start-up makes it, and without one (or without the
// service) there is no position. Positions are never logged.
#pragma once

#include "platform/base/Date.h"

#include <QDBusObjectPath>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

struct KMDPosition {
    double latitude = 0;
    double longitude = 0;
    km::Date timestamp;
};

class PositionSource : public QObject {
    Q_OBJECT
public:
    enum class Authorisation { NotDetermined = 0, Denied = 2, Authorized = 3 };
    using Factory = std::function<std::unique_ptr<PositionSource>()>;

    explicit PositionSource(QObject *parent = nullptr) : QObject(parent) {}
    ~PositionSource() override = default;

    // The source registered at start-up (main thread); null unregisters.
    static void setFactory(Factory factory);
    // A new source, or null when none is registered.
    static std::unique_ptr<PositionSource> create();
    static bool hasFactory();

    // Location services exist on this computer.
    virtual bool servicesEnabled() const = 0;
    virtual Authorisation authorisation() const = 0;
    virtual std::optional<KMDPosition> lastKnown() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;

signals:
    void positionUpdated();
    void authorisationChanged(PositionSource::Authorisation status);
};

// GeoClue2 on the system bus: a client of the manager, started on demand; an access refusal makes
// the authorisation Denied, a missing service leaves the services disabled.
class GeoCluePositionSource : public PositionSource {
    Q_OBJECT
public:
    explicit GeoCluePositionSource(QObject *parent = nullptr);
    ~GeoCluePositionSource() override;

    bool servicesEnabled() const override { return m_servicesEnabled; }
    Authorisation authorisation() const override { return m_authorisation; }
    std::optional<KMDPosition> lastKnown() const override { return m_last; }
    void start() override;
    void stop() override;

private slots:
    void locationUpdated(const QDBusObjectPath &oldPath, const QDBusObjectPath &newPath);

private:
    void startClient();
    void refused(const QString &why);

    bool m_servicesEnabled = false;
    Authorisation m_authorisation = Authorisation::NotDetermined;
    std::optional<KMDPosition> m_last;
    QString m_clientPath;
    bool m_wanted = false;
    bool m_running = false;
};
