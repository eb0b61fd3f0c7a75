// Header-only: the splitting of a location text into name, description and coordinates, done by
// the map utilities of a later subsystem. Until one is registered the whole text is the name.
#pragma once

#include "store/ServiceSlot.h"

#include <QString>
#include <QVariantMap>

inline const QString KMLocationPropertyTitle = QStringLiteral("KMLocationPropertyTitle");
inline const QString KMLocationPropertyLocationDescription =
    QStringLiteral("KMLocationPropertyLocationDescription");
// A QPointF of (latitude, longitude).
inline const QString KMLocationPropertyCoordinates = QStringLiteral("KMLocationPropertyCoordinates");

class ILocationProperties : public km::store::ServiceSlot<ILocationProperties>
{
public:
    virtual ~ILocationProperties() = default;
    // The keys above for a text that splits; only the title for one that does not; empty for "".
    virtual QVariantMap locationProperties(const QString &text) = 0;

    // The registered splitter's answer, or the text as title.
    static QVariantMap propertiesOf(const QString &text)
    {
        if (ILocationProperties *splitter = registered())
            return splitter->locationProperties(text);
        return text.isEmpty() ? QVariantMap() : QVariantMap{{KMLocationPropertyTitle, text}};
    }
};
