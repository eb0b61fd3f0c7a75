// Snapshot of a place: a store location with its geofence settings, or a location text.
#pragma once

#include "intermediary/BXIntermediaryObject.h"
#include "platform/syscalendar/EKAlarm.h"

#include <QPointF>

class BXLocation : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXLocation)
public:
    // (latitude, longitude)
    struct Coordinates {
        double latitude = 0;
        double longitude = 0;
    };

    static std::shared_ptr<BXLocation> initWithKMLocation(ManagedObject *location)
    {
        return initWithManagedObject<BXLocation>(location);
    }
    // A fresh location split from an event's location text (marked a system-calendar object).
    static std::shared_ptr<BXLocation> initWithEKLocationString(const QString &text);
    // The place of a location alarm (a radius of 0 becomes 100 m); defaults without a titled place.
    static std::shared_ptr<BXLocation> initWithEKAlarm(const km::syscal::EKAlarm &alarm);

    QString CoreDataClass() const override { return QStringLiteral("KMLocation"); }
    const BXPropertyTable &properties() const override;

    QString locationDescription() const { return m_locationDescription; }
    void setLocationDescription(const QString &v) { m_locationDescription = v; }
    QString title() const { return m_title; }
    void setTitle(const QString &v) { m_title = v; }
    double latitude() const { return m_latitude; }
    void setLatitude(double v) { m_latitude = v; }
    double longitude() const { return m_longitude; }
    void setLongitude(double v) { m_longitude = v; }
    float locationNotificationRadius() const { return m_locationNotificationRadius; }
    void setLocationNotificationRadius(float v) { m_locationNotificationRadius = v; }
    qint64 proximity() const { return m_proximity; } // 0 none, 1 on entering, 2 on leaving
    void setProximity(qint64 v) { m_proximity = v; }

    // The stored pair when it is a valid coordinate, else the pair swapped.
    Coordinates locationCoordinates() const;
    void setLocationCoordinates(Coordinates c);
    static bool isValidCoordinate(Coordinates c);

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    QString m_locationDescription;
    QString m_title;
    double m_latitude = 0;
    double m_longitude = 0;
    float m_locationNotificationRadius = 0;
    qint64 m_proximity = 0;
};
