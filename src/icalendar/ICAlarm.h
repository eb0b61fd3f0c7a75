// Base of the VALARM kinds: trigger, duration and repeat, X properties. Alarms read from outside
// text are data: nothing in the model acts on them (a PROCEDURE alarm's attachment is never run).
#pragma once

#include "icalendar/ICAlarmTrigger.h"
#include "icalendar/ICDuration.h"
#include "icalendar/ICItemWriter.h"
#include "icalendar/ICRepeatCount.h"
#include "icalendar/ICUnknownProperty.h"
#include "icalendar/ICXProperty.h"

class ICAlarm : public ICObject {
public:
    // A new X-WR-ALARMUID.
    ICAlarm();

    void assignTriggerProperty(icalproperty *p) { m_trigger = ICAlarmTrigger::alarmTriggerWithProperty(p); }
    void assignDurationAndRepeat(icalproperty *duration, icalproperty *repeat);
    // True when the base consumed the property.
    bool handleProperty(icalproperty *p, icalcomponent *component);

    // The alarm's properties, in the order they are written (the VALARM lines are w's).
    virtual void write(ic::ItemWriter &w) const;
    // A new VALARM of write().
    ic::ComponentPtr newIcalcomponent() const;
    QByteArray iCalStringAsChar() const override;

    int action() const { return m_action; }
    void setAction(int a) { m_action = a; }
    const ICAlarmTriggerPtr &trigger() const { return m_trigger; }
    void setTrigger(const ICAlarmTriggerPtr &t) { m_trigger = t; }
    const ICDurationPtr &duration() const { return m_duration; }
    void setDuration(const ICDurationPtr &d) { m_duration = d; }
    const ICRepeatCountPtr &repeat() const { return m_repeat; }
    void setRepeat(const ICRepeatCountPtr &r) { m_repeat = r; }
    ICXPropertyList &xProperties() { return m_xProperties; }
    const ICXPropertyList &xProperties() const { return m_xProperties; }
    // Properties no alarm class reads, written back as they were read.
    ICUnknownPropertyList &unknownProperties() { return m_unknownProperties; }
    const ICUnknownPropertyList &unknownProperties() const { return m_unknownProperties; }
    QString alarmUID() const;

protected:
    // The base's properties, then this ACTION.
    void writeWithAction(ic::ItemWriter &w, icalproperty_action action) const;

    int m_action = 0;

private:
    ICAlarmTriggerPtr m_trigger;
    ICDurationPtr m_duration;
    ICRepeatCountPtr m_repeat;
    ICXPropertyList m_xProperties;
    ICUnknownPropertyList m_unknownProperties;
};

using ICAlarmPtr = std::shared_ptr<ICAlarm>;

class ICAlarmAudio : public ICAlarm {
public:
    ICAlarmAudio() { m_action = ICAL_ACTION_AUDIO; }
    static std::shared_ptr<ICAlarmAudio> alarmWithComponent(icalcomponent *c);
    void write(ic::ItemWriter &w) const override;
    const ICAttachmentPtr &attachment() const { return m_attachment; }
    void setAttachment(const ICAttachmentPtr &a) { m_attachment = a; }

private:
    ICAttachmentPtr m_attachment;
};

class ICAlarmDisplay : public ICAlarm {
public:
    static std::shared_ptr<ICAlarmDisplay> alarmWithComponent(icalcomponent *c);
    void write(ic::ItemWriter &w) const override;
    const QString &description() const { return m_description; }
    void setDescription(const QString &d) { m_description = d; }

private:
    QString m_description;
};

class ICDescription;
class ICSummary;
class ICAttendee;

class ICAlarmEmail : public ICAlarm {
public:
    ICAlarmEmail();
    static std::shared_ptr<ICAlarmEmail> alarmWithComponent(icalcomponent *c);
    void write(ic::ItemWriter &w) const override;
    const std::shared_ptr<ICDescription> &description() const { return m_description; }
    void setDescription(const std::shared_ptr<ICDescription> &d) { m_description = d; }
    const std::shared_ptr<ICSummary> &summary() const { return m_summary; }
    void setSummary(const std::shared_ptr<ICSummary> &s) { m_summary = s; }
    QList<std::shared_ptr<ICAttendee>> &attendees() { return m_attendees; }
    const QList<std::shared_ptr<ICAttendee>> &attendees() const { return m_attendees; }
    QList<ICAttachmentPtr> &attachments() { return m_attachments; }
    const QList<ICAttachmentPtr> &attachments() const { return m_attachments; }

private:
    std::shared_ptr<ICDescription> m_description;
    std::shared_ptr<ICSummary> m_summary;
    QList<std::shared_ptr<ICAttendee>> m_attendees;
    QList<ICAttachmentPtr> m_attachments;
};

// Kept as data for round trips only; the program never runs a procedure.
class ICAlarmProcedure : public ICAlarm {
public:
    ICAlarmProcedure() { m_action = ICAL_ACTION_PROCEDURE; }
    static std::shared_ptr<ICAlarmProcedure> alarmWithComponent(icalcomponent *c);
    void write(ic::ItemWriter &w) const override;
    const ICAttachmentPtr &attachment() const { return m_attachment; }
    void setAttachment(const ICAttachmentPtr &a) { m_attachment = a; }
    const QString &description() const { return m_description; }
    void setDescription(const QString &d) { m_description = d; }

private:
    ICAttachmentPtr m_attachment;
    QString m_description;
};
