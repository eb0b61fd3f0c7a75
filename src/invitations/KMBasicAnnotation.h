// A plain map pin: a title, a subtitle, a colour (green unless set) and the item it stands for.
#pragma once

#include "invitations/IMapView.h"

#include <QColor>
#include <QVariant>

class KMBasicAnnotation : public MKAnnotation {
public:
    explicit KMBasicAnnotation(MapCoordinate coordinate) : m_coordinate(coordinate) {}
    static std::shared_ptr<KMBasicAnnotation> initWithCoordinate(MapCoordinate coordinate)
    {
        return std::make_shared<KMBasicAnnotation>(coordinate);
    }

    MapCoordinate coordinate() const override { return m_coordinate; }
    QString title() const override { return mTitle; }
    QString subtitle() const override { return mSubTitle; }

    QString mTitle;
    QString mSubTitle;
    QColor mPinColor = QColor(Qt::green);
    // The item the pin stands for.
    QVariant mParent;

private:
    MapCoordinate m_coordinate;
};
