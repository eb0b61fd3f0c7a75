// The panes of one item editor, each made once on first request and kept while hidden (the
// factory owns them). This base makes the time and status panes and the read-only attendee list;
// the "Comments" and "Attendees" panes of the areas above come from makers they register by
// section type; the editors' factories answer the other panes they have. A setter replaces the
// stored pane.
#pragma once

#include "editors/KMDAvailableTagsChooser.h"
#include "editors/SubEditorViewController.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>

class QListWidget;

class SubEditorFactory {
public:
    using Maker = std::function<std::unique_ptr<SubEditorViewController>()>;
    enum class Pane {
        templateOptionsChooser,
        templateEventTimeChooser,
        timeChooser,
        taskTimeChooser,
        statusChooser,
        tagChooser,
        attendeeChooser,
        notesEditor,
        URLEditor,
        iconChooser,
        attachmentChooser,
        photoChooser,
        contextActionChooser,
        priorityPercentChooser,
        subtasksChooser,
    };
    static constexpr int kPaneCount = 15;

    virtual ~SubEditorFactory() = default;

    // Makers of panes other areas build, by section type ("Comments", "Attendees"); process-wide.
    static void registerMaker(const QString &type, Maker maker);
    static void removeMaker(const QString &type);
    static bool hasMaker(const QString &type);

    // A TemplateTitleController pinned 1, made on the first read.
    virtual SubEditorViewController *templateOptionsChooser();
    // Made on the first read (pinned 1).
    virtual SubEditorViewController *templateEventTimeChooser();
    // A TimeChooserController pinned to the top (1).
    virtual SubEditorViewController *timeChooser();
    // A TaskTimeChooser pinned 1, made on the first read.
    virtual SubEditorViewController *taskTimeChooser();
    // The busy-status and sensitivity pane.
    virtual SubEditorViewController *statusChooser();
    // A TagChooserController, made on the first read.
    virtual SubEditorViewController *tagChooser();
    // The registered "Attendees" pane, else the read-only attendee list.
    virtual SubEditorViewController *attendeeChooser();
    // The registered "Comments" pane; none without a maker.
    virtual SubEditorViewController *notesEditor();
    // The link pane (URLEditorController), made on the first read.
    virtual SubEditorViewController *URLEditor();
    // An IconChooserController, made on the first read.
    virtual SubEditorViewController *iconChooser();
    // Empty panes, made on the first read.
    virtual SubEditorViewController *attachmentChooser();
    virtual SubEditorViewController *photoChooser();
    // A ContextActionChooser, its context row removed unless the task mode is 1; made on the first read.
    virtual SubEditorViewController *contextActionChooser();
    // A PriorityPercentEditor in the task mode of the settings, made on the first read.
    virtual SubEditorViewController *priorityPercentChooser();
    // A SubtasksSubEditor, made on the first read.
    virtual SubEditorViewController *subtasksChooser();

    // Replaces the stored pane (null: none; the getter then makes it again where it can).
    void setPane(Pane pane, std::unique_ptr<SubEditorViewController> controller);
    void setTemplateOptionsChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::templateOptionsChooser, std::move(c)); }
    void setTemplateEventTimeChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::templateEventTimeChooser, std::move(c)); }
    void setTimeChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::timeChooser, std::move(c)); }
    void setTaskTimeChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::taskTimeChooser, std::move(c)); }
    void setStatusChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::statusChooser, std::move(c)); }
    void setTagChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::tagChooser, std::move(c)); }
    void setAttendeeChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::attendeeChooser, std::move(c)); }
    void setNotesEditor(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::notesEditor, std::move(c)); }
    void setURLEditor(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::URLEditor, std::move(c)); }
    void setIconChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::iconChooser, std::move(c)); }
    void setAttachmentChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::attachmentChooser, std::move(c)); }
    void setPhotoChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::photoChooser, std::move(c)); }
    void setContextActionChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::contextActionChooser, std::move(c)); }
    void setPriorityPercentChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::priorityPercentChooser, std::move(c)); }
    void setSubtasksChooser(std::unique_ptr<SubEditorViewController> c) { setPane(Pane::subtasksChooser, std::move(c)); }

    // The pane of an option type ("Icon", "Tags", "Comments", "URL", ...); null for none.
    virtual SubEditorViewController *paneForSectionType(const QString &type);

protected:
    SubEditorViewController *stored(Pane pane) const { return m_panes[size_t(pane)].get(); }

private:
    // The stored pane, else one made by make (kept, even when null is made again next time).
    SubEditorViewController *storedOrMade(Pane pane, const std::function<std::unique_ptr<SubEditorViewController>()> &make);

    std::array<std::unique_ptr<SubEditorViewController>, kPaneCount> m_panes;
};

// The attendees of an event, read-only, until an attendee chooser is registered: the organizer
// first, then each attendee's name (or address).
class KMDAttendeeListPane : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(QVariantList attendees READ attendees WRITE setAttendees NOTIFY attendeesChanged)
    Q_PROPERTY(QVariant organizer READ organizer WRITE setOrganizer NOTIFY organizerChanged)
public:
    explicit KMDAttendeeListPane(QObject *parent = nullptr);
    QVariantList attendees() const { return m_attendees; }
    void setAttendees(const QVariantList &attendees);
    QVariant organizer() const { return m_organizer; }
    void setOrganizer(const QVariant &organizer);
    // The rows shown.
    QStringList rows() const;
    // A value's text: a string as it stands, a map's "name", else its "email".
    static QString textOf(const QVariant &person);

signals:
    void attendeesChanged();
    void organizerChanged();

private:
    void reload();
    QVariantList m_attendees;
    QVariant m_organizer;
    QListWidget *m_list = nullptr;
};
