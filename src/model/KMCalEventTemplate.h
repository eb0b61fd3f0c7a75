// The older event template: a prepared event that new events are made from.
#pragma once

#include "model/KMCalEvent.h"

class KMCalEventTemplate : public KMCalEvent
{
public:
    QString templateTitle() const { return value(u"templateTitle").toString(); }
    void setTemplateTitle(const QString &title) { setValue(u"templateTitle", title); }
    bool showInMenu() const { return value(u"showInMenu").toBool(); }
    void setShowInMenu(bool show) { setValue(u"showInMenu", show); }
    // The template title, else the title with icons, else "Unnamed Template".
    QString effectiveTitle() const;
    // A template for a system calendar keeps the calendar's URI instead of the calendar.
    bool usesEKCalendar() const;

    // A new template in the default store at the next full hour of today, with the default
    // event calendar and length (unsaved).
    static km::ostore::ObjectRef<KMCalEventTemplate> eventTemplate();
    // A new event in the default store made from the template (unsaved).
    km::ostore::ObjectRef<KMCalEvent> eventFromTemplate();
    // A template in the default store made from the event (its series root when it repeats);
    // announced in the progress overlay.
    static km::ostore::ObjectRef<KMCalEventTemplate> insertNewTemplateObject(KMCalEvent *source);
};
