// The VCALENDAR object: parsing and writing whole iCalendar text.
#pragma once

#include "icalendar/ICEvent.h"
#include "icalendar/ICTimeZone.h"
#include "icalendar/ICToDo.h"

#include "platform/base/Error.h"

#include <QMap>

class ICCalendar : public ICObject {
public:
    static inline const QString kProductID = QStringLiteral("-//Larvick Software//Almander 5//EN");
    // Text above this size is refused before libical sees it.
    static constexpr qsizetype kMaxTextBytes = 64 * 1024 * 1024;

    ICCalendar();

    // Null for text that is no VCALENDAR (two calendars, a lone VEVENT, garbage) or too large;
    // error then says why. Parts dropped while reading are listed in readIssues().
    static std::shared_ptr<ICCalendar> calendarWithString(const QString &text, km::Error *error = nullptr);
    static std::shared_ptr<ICCalendar> calendarWithUTF8(const QByteArray &text, km::Error *error = nullptr);
    static std::shared_ptr<ICCalendar> calendarWithComponent(icalcomponent *c);

    // Null with a log line for a calendar without components or without PRODID/VERSION. Every
    // TZID used gets a VTIMEZONE: those missing from timeZoneComponents are built from the
    // platform's zones.
    ic::ComponentPtr newIcalcomponent() const;
    QByteArray iCalStringAsChar() const override;

    const ICDatePtr &dateCreated() const { return m_dateCreated; }
    const QList<km::Error> &readIssues() const { return m_readIssues; }

    QString productID;
    QString version;
    QString calendarScale;
    int method = 0;
    ICXPropertyList xProperties;
    // Calendar properties no class reads, written back as they were read.
    ICUnknownPropertyList unknownProperties;
    QList<ICEventPtr> events;
    QList<ICToDoPtr> toDos;
    QList<ICJournalPtr> journals;
    QList<std::shared_ptr<ICObject>> freeBusyComponents;
    ICTimeZoneList timeZoneComponents;
    std::optional<QList<std::shared_ptr<ICObject>>> xComponents;
    ICXPropertyPtr name;
    ICXPropertyPtr calendarDescription;
    ICXPropertyPtr calUUID;
    ICXPropertyPtr timeZoneProperty;

private:
    friend struct ICCoding;
    bool canWrite() const;
    // A new VCALENDAR with the properties that come before the components.
    ic::ComponentPtr newCalendarHead() const;
    // The VTIMEZONEs for the TZIDs used (the calendar's own, else made from the platform zone),
    // then the X-WR properties.
    // used is a copy: the VTIMEZONEs written here add no TZIDs of their own.
    void addZonesAndTail(icalcomponent *v, QMap<QString, ICTimeValue> used) const;
    // Each event, to-do and journal, in the order they are written.
    void forEachItem(const std::function<void(const ICComponentCommon &)> &f) const;
    ICDatePtr m_dateCreated;
    QList<km::Error> m_readIssues;
};

using ICCalendarPtr = std::shared_ptr<ICCalendar>;
