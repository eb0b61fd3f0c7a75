#include "noteviews/NoteFocusRowActions.h"

#include "model/KMCalNote.h"
#include "noteviews/NoteRowMenuController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

// The rows of the identifiers' notes, in order; identifiers that find no note are left out.
QList<NoteRow> noteRows(const QList<AlmanderID> &ids)
{
    QList<NoteRow> rows;
    for (const AlmanderID &id : ids) {
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            KMCalCalendarStore::defaultCalendarStore(), id, [&](km::ostore::ManagedObject *object, KMCalCalendarStore *) {
                if (const auto *note = dynamic_cast<const KMCalNote *>(object))
                    rows.append(NoteRow(*note));
            });
    }
    return rows;
}

// The list as the menu's delegate, dropped once the list is gone.
class NoteMenu final : public NoteRowMenuControllerDelegate {
public:
    explicit NoteMenu(IFocusRowActions::Host &host) : m_host(&host), m_lifetime(host.hostObject())
    {
        controller.setDelegate(this, m_lifetime);
    }
    QWidget *delegateWindow() override { return host() ? host()->delegateWindow() : nullptr; }
    void noteRowMenuControllerDidDeleteRows(NoteRowMenuController *, const QList<NoteRow> &rows) override
    {
        QList<AlmanderID> ids;
        for (const NoteRow &row : rows)
            ids.append(row.almanderID);
        if (IFocusRowActions::Host *h = host())
            h->rowsDeleted(IFocusRowActions::RowKind::Note, ids);
    }

    NoteRowMenuController controller;

private:
    IFocusRowActions::Host *host() const { return m_lifetime ? m_host : nullptr; }
    IFocusRowActions::Host *m_host;
    QPointer<QObject> m_lifetime;
};

} // namespace

void NoteFocusRowActions::registerShared()
{
    static NoteFocusRowActions actions;
    km::store::ServiceSlot<IFocusNoteRowActions>::setRegistered(&actions);
}

std::shared_ptr<QMenu> NoteFocusRowActions::menuForNotes(const QList<AlmanderID> &notes, IFocusRowActions::Host &host)
{
    auto menu = std::make_shared<NoteMenu>(host);
    menu->controller.setNoteItems(noteRows(notes));
    QMenu *shown = menu->controller.menu();
    if (!shown)
        return nullptr;
    // The menu keeps its controller (and the controller's delegate) alive.
    return std::shared_ptr<QMenu>(menu, shown);
}

void NoteFocusRowActions::deleteNotes(const QList<AlmanderID> &notes, IFocusRowActions::Host &host)
{
    auto menu = std::make_shared<NoteMenu>(host);
    menu->controller.setNoteItems(noteRows(notes));
    if (menu->controller.deleteItems())
        // Kept until the controller has told the list, on the main-queue turn it queued first.
        QTimer::singleShot(0, [menu] {});
}

void NoteFocusRowActions::duplicateNotes(const QList<AlmanderID> &notes)
{
    if (notes.isEmpty())
        return;
    NoteRowMenuController controller;
    controller.setNoteItems(noteRows(notes));
    controller.duplicateAndApplyAction({});
}
