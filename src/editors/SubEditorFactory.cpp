/*
 * Hands out editor panes, each made on first request and then kept in its slot, so that later
 * calls answer the same object. A pane put in with setPane is used instead of a built-in one. The
 * notes and attendee panes can come from makers registered by type name in a table shared by the
 * whole program and guarded by a mutex; attendees fall back to the read-only list defined at the
 * end, notes have no fallback.
 */
#include "editors/SubEditorFactory.h"

#include "editors/ContextActionChooser.h"
#include "editors/IconChooserController.h"
#include "editors/PriorityPercentEditor.h"
#include "editors/StatusController.h"
#include "editors/SubtasksSubEditor.h"
#include "editors/TagChooserController.h"
#include "editors/TaskTimeChooser.h"
#include "editors/TemplateEventTimeChooser.h"
#include "editors/TemplateTitleController.h"
#include "editors/TimeChooserController.h"
#include "editors/URLEditorController.h"
#include "model/KMCalTask.h"
#include "platform/base/KMLocalizedString.h"

#include <QListWidget>
#include <QMutex>
#include <QVBoxLayout>

namespace {

// Function-local statics are built on first use, so a maker can be registered from another file's
// static initialiser whatever the initialisation order.
QMutex &makersMutex()
{
    static QMutex m;
    return m;
}

QHash<QString, SubEditorFactory::Maker> &makers()
{
    static QHash<QString, SubEditorFactory::Maker> m;
    return m;
}

// Answers a copy, or an empty Maker for an unknown type. The lock ends with this call, so the
// maker runs unlocked and may itself use the registry without deadlocking.
SubEditorFactory::Maker makerFor(const QString &type)
{
    QMutexLocker lock(&makersMutex());
    return makers().value(type);
}

} // namespace

// A second maker for the same type replaces the first; panes already stored are not rebuilt.
void SubEditorFactory::registerMaker(const QString &type, Maker maker)
{
    QMutexLocker lock(&makersMutex());
    makers().insert(type, std::move(maker));
}

void SubEditorFactory::removeMaker(const QString &type)
{
    QMutexLocker lock(&makersMutex());
    makers().remove(type);
}

// An entry registered with an empty function counts as no maker.
bool SubEditorFactory::hasMaker(const QString &type)
{
    QMutexLocker lock(&makersMutex());
    return bool(makers().value(type));
}

// Takes ownership and lets go of the pane held before, so a pointer fetched earlier must not be
// used after this call. Passing null empties the slot, and the next request makes a fresh pane.
void SubEditorFactory::setPane(Pane pane, std::unique_ptr<SubEditorViewController> controller)
{
    m_panes[size_t(pane)] = std::move(controller);
}

// The factory keeps ownership of the answer. With an empty slot and an empty make the answer is
// null and the slot stays empty, so the next request tries again.
SubEditorViewController *SubEditorFactory::storedOrMade(Pane pane, const std::function<std::unique_ptr<SubEditorViewController>()> &make)
{
    auto &slot = m_panes[size_t(pane)];
    if (!slot && make)
        slot = make();
    return slot.get();
}

SubEditorViewController *SubEditorFactory::timeChooser()
{
    return storedOrMade(Pane::timeChooser, [] {
        auto pane = std::make_unique<TimeChooserController>();
        pane->setPinToPosition(1);
        return pane;
    });
}

SubEditorViewController *SubEditorFactory::taskTimeChooser()
{
    return storedOrMade(Pane::taskTimeChooser, [] { return std::make_unique<TaskTimeChooser>(); });
}

SubEditorViewController *SubEditorFactory::templateEventTimeChooser()
{
    return storedOrMade(Pane::templateEventTimeChooser, [] { return std::make_unique<TemplateEventTimeChooser>(); });
}

SubEditorViewController *SubEditorFactory::statusChooser()
{
    return storedOrMade(Pane::statusChooser, [] { return std::make_unique<StatusController>(); });
}

SubEditorViewController *SubEditorFactory::URLEditor()
{
    return storedOrMade(Pane::URLEditor, [] { return std::make_unique<URLEditorController>(); });
}

SubEditorViewController *SubEditorFactory::attachmentChooser()
{
    return storedOrMade(Pane::attachmentChooser, [] { return std::make_unique<AttachmentChooserController>(); });
}

SubEditorViewController *SubEditorFactory::photoChooser()
{
    return storedOrMade(Pane::photoChooser, [] { return std::make_unique<PhotoChooserController>(); });
}

SubEditorViewController *SubEditorFactory::priorityPercentChooser()
{
    return storedOrMade(Pane::priorityPercentChooser, [] {
        auto pane = std::make_unique<PriorityPercentEditor>();
        // Read once, when the pane is made; a later change of task mode does not reach a stored
        // pane from here.
        pane->setTaskMode(int(KMCalTask::taskMode()));
        return pane;
    });
}

SubEditorViewController *SubEditorFactory::tagChooser()
{
    return storedOrMade(Pane::tagChooser, [] { return std::make_unique<TagChooserController>(); });
}

SubEditorViewController *SubEditorFactory::iconChooser()
{
    return storedOrMade(Pane::iconChooser, [] { return std::make_unique<IconChooserController>(); });
}

SubEditorViewController *SubEditorFactory::contextActionChooser()
{
    return storedOrMade(Pane::contextActionChooser, [] {
        auto pane = std::make_unique<ContextActionChooser>();
        // The context row is kept only for task mode 1, and this too is settled when the pane is
        // made.
        pane->setHideContextRow(KMCalTask::taskMode() != 1);
        return pane;
    });
}

SubEditorViewController *SubEditorFactory::subtasksChooser()
{
    return storedOrMade(Pane::subtasksChooser, [] { return std::make_unique<SubtasksSubEditor>(); });
}

SubEditorViewController *SubEditorFactory::templateOptionsChooser()
{
    return storedOrMade(Pane::templateOptionsChooser, [] { return std::make_unique<TemplateTitleController>(); });
}

SubEditorViewController *SubEditorFactory::notesEditor()
{
    // Null while no Comments maker is registered and no pane is set. The lookup is repeated on
    // each call, so a maker registered later is still picked up.
    return storedOrMade(Pane::notesEditor, makerFor(QStringLiteral("Comments")));
}

SubEditorViewController *SubEditorFactory::attendeeChooser()
{
    Maker maker = makerFor(QStringLiteral("Attendees"));
    // The fallback is stored like any other pane: an Attendees maker registered afterwards is not
    // used until the slot is emptied.
    if (!maker)
        maker = [] { return std::make_unique<KMDAttendeeListPane>(); };
    return storedOrMade(Pane::attendeeChooser, maker);
}

// Matches exact, untranslated names, case included, and makes the pane if need be. Callers must
// expect null, for an unknown type or for Comments without a maker or stored pane.
SubEditorViewController *SubEditorFactory::paneForSectionType(const QString &type)
{
    if (type == QLatin1String("Icon"))
        return iconChooser();
    if (type == QLatin1String("Tags"))
        return tagChooser();
    if (type == QLatin1String("Comments"))
        return notesEditor();
    if (type == QLatin1String("URL"))
        return URLEditor();
    if (type == QLatin1String("Attendees"))
        return attendeeChooser();
    if (type == QLatin1String("Attachments"))
        return attachmentChooser();
    if (type == QLatin1String("Photos"))
        return photoChooser();
    if (type == QLatin1String("Project & Context"))
        return contextActionChooser();
    if (type == QLatin1String("Action, Priority & Percent Complete"))
        return priorityPercentChooser();
    if (type == QLatin1String("Subtasks / Checklist Items"))
        return subtasksChooser();
    return nullptr;
}

// ---- the read-only attendee list ----

KMDAttendeeListPane::KMDAttendeeListPane(QObject *parent) : SubEditorViewController(parent)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("attendeeListPane"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(10, 4, 10, 4);
    m_list = new QListWidget(view);
    m_list->setObjectName(QStringLiteral("attendeeList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMaximumHeight(120);
    layout->addWidget(m_list);
    setView(view);
    awakeFromNib();
}

// A string is taken as it is; a map gives its name, or its email when the name is missing or
// empty. An invalid value gives an empty text, which rows() leaves out.
QString KMDAttendeeListPane::textOf(const QVariant &person)
{
    if (person.typeId() == QMetaType::QString)
        return person.toString();
    const QVariantMap map = person.toMap();
    const QString name = map.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? map.value(QStringLiteral("email")).toString() : name;
}

// The organizer comes first, then the attendees in their given order: organizer "Ann" with
// attendees "Bob", an empty map and "Cy" gives "Ann (organizer)", "Bob", "Cy".
QStringList KMDAttendeeListPane::rows() const
{
    QStringList out;
    if (const QString organizer = textOf(m_organizer); !organizer.isEmpty())
        out << KMLocalizedString(QStringLiteral("%1 (organizer)")).arg(organizer);
    for (const QVariant &a : m_attendees)
        if (const QString text = textOf(a); !text.isEmpty())
            out << text;
    return out;
}

void KMDAttendeeListPane::setAttendees(const QVariantList &attendees)
{
    if (attendees == m_attendees)
        return;
    m_attendees = attendees;
    // Rebuilt before the signal, so that a listener finds the list already in step.
    reload();
    emit attendeesChanged();
}

void KMDAttendeeListPane::setOrganizer(const QVariant &organizer)
{
    if (organizer == m_organizer)
        return;
    m_organizer = organizer;
    reload();
    emit organizerChanged();
}

void KMDAttendeeListPane::reload()
{
    m_list->clear();
    // Plain text items: names and addresses come from invitations.
    m_list->addItems(rows());
}
