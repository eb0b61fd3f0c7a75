// The VTODO, VJOURNAL and VFREEBUSY components.
#pragma once

#include "icalendar/ICEventToDoCommon.h"
#include "icalendar/ICPercentComplete.h"

// The due date and the duration are private behind setters because setting one drops the other;
// the public fields have no such tie and can be assigned directly.
class ICToDo : public ICEventToDoCommon {
public:
    ICToDo() = default;
    static std::shared_ptr<ICToDo> toDoWithString(const QString &text);
    static std::shared_ptr<ICToDo> toDoWithComponent(icalcomponent *c, const ICTimeZoneList &timeZoneList);
    icalcomponent_kind componentKind() const override { return ICAL_VTODO_COMPONENT; }
    void write(ic::ItemWriter &w) const override;
    QString description() const;

    const ICDatePtr &dateDue() const { return m_dateDue; }
    void setDateDue(const ICDatePtr &d);
    const ICDurationPtr &duration() const { return m_duration; }
    void setDuration(const ICDurationPtr &d);

    ICDatePtr dateCompleted;
    ICPercentCompletePtr percentComplete;
    ICXPropertyPtr appleSortOrder;

protected:
    // Gives null, after reporting the dropped alarm, for an action other than audio, display,
    // email or procedure.
    ICAlarmPtr alarmWithAction(icalcomponent *c, icalproperty_action action) override;

private:
    explicit ICToDo(Reading r) : ICEventToDoCommon(r) {}
    // At most one of m_dateDue and m_duration is set, and both may be null. Assign them through
    // the setters, since write looks at the due date first.
    ICDatePtr m_dateDue;
    ICDurationPtr m_duration;
};

// Written with every field it holds (UID and DTSTAMP included, as RFC 5545 requires).
class ICJournal : public ICComponentCommon {
public:
    ICJournal() = default;
    static std::shared_ptr<ICJournal> journalWithComponent(icalcomponent *c);
    icalcomponent_kind componentKind() const override { return ICAL_VJOURNAL_COMPONENT; }
    void write(ic::ItemWriter &w) const override;
    // In the order the REQUEST-STATUS properties were read.
    QList<ICRequestStatusPtr> requestStatuses;

private:
    explicit ICJournal(Reading r) : ICComponentCommon(r) {}
};

class ICFreeBusy : public ICObject {
public:
    static std::shared_ptr<ICFreeBusy> freeBusyWithComponent(icalcomponent *c);
    ic::ComponentPtr newIcalcomponent() const;
};

using ICToDoPtr = std::shared_ptr<ICToDo>;
using ICJournalPtr = std::shared_ptr<ICJournal>;
