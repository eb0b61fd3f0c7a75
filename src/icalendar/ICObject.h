// Root of the iCalendar object model. Classes read themselves from borrowed libical objects and
// build new libical objects that the caller owns (ic::PropertyPtr, ic::ComponentPtr, ...).
#pragma once

#include "icalendar/ICLibical.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class ICObject {
public:
    ICObject();
    virtual ~ICObject() = default;

    // The object's iCalendar text as UTF-8; null when the object yields none.
    virtual QByteArray iCalStringAsChar() const { return {}; }
    // The same text as a string; null when there is none.
    QString iCalString() const;

    static QString charToString(const char *text, const QString &defaultValue);
};
