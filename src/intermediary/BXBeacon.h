// Snapshot of a radio beacon that location alarms use. The title is not archived.
#pragma once

#include "intermediary/BXIntermediaryObject.h"

class BXBeacon : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXBeacon)
public:
    QString CoreDataClass() const override { return QStringLiteral("KMBeacon"); }
    const BXPropertyTable &properties() const override;

    qint64 beaconMajor() const { return m_beaconMajor; }
    void setBeaconMajor(qint64 v) { m_beaconMajor = v; }
    qint64 beaconMinor() const { return m_beaconMinor; }
    void setBeaconMinor(qint64 v) { m_beaconMinor = v; }
    QString proximityUUID() const { return m_proximityUUID; }
    void setProximityUUID(const QString &v) { m_proximityUUID = v; }
    QString title() const { return m_title; }
    void setTitle(const QString &v) { m_title = v; }

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    // A store beacon without a value keeps the field's initial value.
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    qint64 m_beaconMajor = 0;
    qint64 m_beaconMinor = 0;
    QString m_proximityUUID = QStringLiteral("");
    QString m_title = QStringLiteral("New Beacon");
};
