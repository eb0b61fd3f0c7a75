// Snapshot of a note. Text and relationships (calendar, project, tags, sync account) load on first
// read. Written back, the note is relinked to the store objects of its calendar, project and tags
// as they are: a related snapshot's values reach the store only when its object has to be made.
#pragma once

#include "intermediary/BXCalendar.h"
#include "intermediary/BXIntermediaryObject.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXSyncAccount.h"
#include "intermediary/BXTag.h"
#include "model/KMTaskOrdering.h"
#include "platform/base/Date.h"
#include "settings/Color.h"

#include <optional>

// Values are held by the snapshot itself, so a setter changes nothing in the store until the
// snapshot is applied to a store object. Getters for derived values return what was read when the
// snapshot was made; they are not recomputed after a setter.
class BXNote : public BXIntermediaryObject {
    BX_SNAPSHOT_CLASS(BXNote)
public:
    using Ptr = std::shared_ptr<BXNote>;
    using TagSet = QList<std::shared_ptr<BXTag>>; // ordered

    // With preFetchRelationships left false, the related snapshots and the text wait for the first
    // getter that needs them.
    static Ptr initWithKMCalNote(ManagedObject *note, bool preFetchRelationships = false)
    {
        return initWithManagedObject<BXNote>(note, preFetchRelationships);
    }

    QString CoreDataClass() const override { return QStringLiteral("KMCalNote"); }
    const BXPropertyTable &properties() const override;

    std::optional<km::Date> dateMarkedCompleteForEvernote() const { return m_dateMarkedComplete; }
    // This date is also the completion state: passing nullopt reopens the note.
    void setDateMarkedCompleteForEvernote(std::optional<km::Date> d) { m_dateMarkedComplete = d; }
    std::optional<km::Date> dateToPinOnCalendar() const { return m_dateToPin; }
    // A pin date alone does not make a note overdue; isDateToPinForTask has to be set as well.
    void setDateToPinOnCalendar(std::optional<km::Date> d) { m_dateToPin = d; }
    std::optional<km::Date> lastModifiedDate() const { return m_lastModifiedDate; }
    void setLastModifiedDate(std::optional<km::Date> d) { m_lastModifiedDate = d; }
    bool isDateToPinForTask() const { return m_isDateToPinForTask; }
    void setIsDateToPinForTask(bool on) { m_isDateToPinForTask = on; }
    QString title() const { return m_title; }
    // Leaves titleWithIcon as it was, because that string is stored separately and not put
    // together from the title here.
    void setTitle(const QString &t) { m_title = t; }
    std::optional<km::Color> itemColor() const { return m_itemColor; }
    // This is the colour that is written back to the store and archived, unlike the one in
    // color().
    void setItemColor(const std::optional<km::Color> &c) { m_itemColor = c; }
    std::optional<km::Color> color() const { return m_color; }
    void setColor(const std::optional<km::Color> &c) { m_color = c; }
    QString icon() const { return m_icon; }
    void setIcon(const QString &v) { m_icon = v; }
    QString iconString() const { return m_iconString; }
    void setIconString(const QString &v) { m_iconString = v; }
    QString titleWithIcon() const { return m_titleWithIcon; }
    void setTitleWithIcon(const QString &v) { m_titleWithIcon = v; }
    // Comes from the store object's editable state; the setters here do not check it.
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool hasHTMLNotes() const { return m_hasHTMLNotes; }
    void setHasHTMLNotes(bool on) { m_hasHTMLNotes = on; }
    std::optional<km::Date> createdDate() const { return m_createdDate; }
    void setCreatedDate(std::optional<km::Date> d) { m_createdDate = d; }
    std::optional<km::Color> darkModeColor() const { return m_darkModeColor; }
    void setDarkModeColor(const std::optional<km::Color> &c) { m_darkModeColor = c; }
    bool isOverdue() const { return false; }

    // Loaded on first read; the setters only store.
    std::shared_ptr<BXCalendar> calendar() const;
    void setCalendar(const std::shared_ptr<BXCalendar> &c) { m_calendar = c; }
    std::shared_ptr<BXProject> project() const;
    void setProject(const std::shared_ptr<BXProject> &p) { m_project = p; }
    // The list is returned by value, so adding to it does not alter the note; use setTags for
    // that. The tag snapshots in it are shared, however, and a change to one is seen by all
    // holders.
    TagSet tags() const;
    void setTags(const TagSet &t) { m_tags = t; }
    QString notes() const;
    void setNotes(const QString &n) { m_notes = n; }
    std::shared_ptr<BXSyncAccount> syncAccount() const;
    void setSyncAccount(const std::shared_ptr<BXSyncAccount> &a) { m_syncAccount = a; }

    // Derived from the completion date, so there is no separate flag to keep in step.
    bool isCompleted() const { return m_dateMarkedComplete.has_value(); }
    // Pinned for a task, open, and its pin date passed.
    bool overdue() const;
    // Gives -1 when this note is older, 1 when it is newer and 0 for equal dates or when both are
    // missing; a note without a date sorts last.
    int compareCreationTimeWithBXNote(const BXNote &other) const;

    void encodeWithCoder(km::KeyedArchiver &coder) const override;
    bool initWithCoder(km::KeyedUnarchiver &coder) override;

protected:
    // Reads only what is cheap to take at once; the relationship members further down stay empty
    // until the load below.
    void _initializeWithPropertiesFromManagedObject(ManagedObject *object) override;
    void _doFireRelationshipFaultWithStore(KMCalCalendarStore *store, ManagedObject *object) override;
    // Loads the relationships through the getters if that has not happened, so applying an
    // untouched snapshot keeps the note's links.
    void _applyValuesToManagedObject(ManagedObject *object, bool includingUID, KMCalCalendarStore *store) override;

private:
    std::optional<km::Date> m_dateMarkedComplete;
    std::optional<km::Date> m_dateToPin;
    std::optional<km::Date> m_lastModifiedDate;
    // Qualifies m_dateToPin: while false, overdue() gives false whatever the date.
    bool m_isDateToPinForTask = false;
    QString m_title;
    std::optional<km::Color> m_itemColor;
    std::optional<km::Color> m_color;
    QString m_icon;
    QString m_iconString;
    QString m_titleWithIcon;
    bool m_readOnly = false;
    bool m_hasHTMLNotes = false;
    // Read from the store and kept in the archive, but not written back when the snapshot is
    // applied.
    std::optional<km::Date> m_createdDate;
    // The relationship members are filled by the first load, by decoding or by a setter. Code in
    // this class should read them through the getters, since a null here may just mean not loaded.
    std::shared_ptr<BXCalendar> m_calendar;
    std::optional<km::Color> m_darkModeColor;
    std::shared_ptr<BXProject> m_project;
    TagSet m_tags;
    // The text is loaded together with the relationships, not with the title.
    QString m_notes;
    std::shared_ptr<BXSyncAccount> m_syncAccount;
};

// Pin date, then last change, then title (plain); Descending reverses. A missing date sorts
// after a present one.
int compareBXNotesByPinnedDate(const BXNote &a, const BXNote &b, KMTaskOrderTag context);
// Oldest first, as a free function for callers that want a two-argument comparison.
int compareBXNotesByCreationTime(const BXNote &a, const BXNote &b);
