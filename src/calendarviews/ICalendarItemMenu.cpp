/*
 * Supplies the item menu for a kind of calendar item and maps stored entity names to those kinds.
 * A registered factory decides what make() returns; for events, an adapter over the event row menu
 * steps in when none is set. The adapter forwards calls to its controller, and the controller's
 * window requests and deletion notices travel back through host(), which yields nothing once the
 * host's lifetime object is gone. The factories sit in one process-wide table without a lock, so
 * registration and lookup belong on one thread.
 */
#include "calendarviews/ICalendarItemMenu.h"

#include "calendarviews/EventRowMenuController.h"
#include "model/KMCalEvent.h"
#include "platform/objectstore/Model.h"
#include "store/KMCalCalendarStore.h"

#include <QPointer>

namespace {

ICalendarItemMenu::Factory &factoryOf(ICalendarItemMenu::Kind kind)
{
    // Built on the first call, so a factory can be registered even during static initialisation.
    // The index is unchecked: a new Kind needs a larger array.
    static ICalendarItemMenu::Factory factories[3];
    return factories[int(kind)];
}

// The event row menu behind the interface, with the host as its delegate.
class EventItemMenu final : public ICalendarItemMenu, public EventRowMenuControllerDelegate {
public:
    EventItemMenu(Host *host, QObject *lifetime) : m_host(host), m_lifetime(lifetime), m_hasLifetime(lifetime)
    {
        m_controller.setDelegate(this);
    }
    Kind kind() const override { return Kind::Event; }
    void setItems(const QList<BXIntermediaryObjectPtr> &items) override { m_controller.setEventItems(items); }
    void setOtherItemsAreSelected(bool on) override { m_controller.setOtherItemsAreSelected(on); }
    void duplicateAndApplyAction(const ObjectBlock &block) override
    {
        // An empty block is passed on as an empty EventBlock. Wrapped in the lambda it would look
        // callable, and calling it would throw std::bad_function_call.
        m_controller.duplicateAndApplyAction(block ? EventRowMenuController::EventBlock([block](KMCalEvent *e) { block(e); })
                                                   : EventRowMenuController::EventBlock());
    }
    std::optional<QList<AlmanderID>> deleteItems() override { return m_controller.deleteItems(); }
    // Events come first in every mixed deletion, so they are always the confirmed kind; the event
    // menu's own questions (span, attendees) still apply.
    std::optional<QList<AlmanderID>> deleteItemsWithoutConfirmation() override { return m_controller.deleteItems(); }
    QMenu *menu() override { return m_controller.menu(); }
    bool moveItemsToCalendar(const AlmanderID &calendarID) override
    {
        // With no mover registered nothing is attempted, and false tells the caller that the items
        // stay where they are.
        if (!EventRowMenuController::hasCalendarMover())
            return false;
        m_controller.calendarSelectorDidSelectCalendarWithID(nullptr, calendarID);
        return true;
    }

    // EventRowMenuControllerDelegate
    QWidget *delegateWindow() override
    {
        Host *h = host();
        return h ? h->delegateWindow() : nullptr;
    }
    void eventRowMenuControllerDidDeleteEventsWithSpan(EventRowMenuController *, const QList<AlmanderID> &ids,
                                                       qint64) override
    {
        if (Host *h = host())
            h->itemMenuDidDelete(Kind::Event, ids);
    }

private:
    // A null m_lifetime has two meanings, none given or already destroyed, and m_hasLifetime tells
    // them apart. Without a lifetime object the raw pointer is returned as is, so the host must
    // then outlive this menu.
    Host *host() const { return m_hasLifetime && !m_lifetime ? nullptr : m_host; }

    EventRowMenuController m_controller;
    Host *m_host;
    QPointer<QObject> m_lifetime;
    bool m_hasLifetime;
};

} // namespace

void ICalendarItemMenu::setFactory(Kind kind, Factory factory) { factoryOf(kind) = std::move(factory); }

bool ICalendarItemMenu::hasFactory(Kind kind) { return kind == Kind::Event || bool(factoryOf(kind)); }

std::unique_ptr<ICalendarItemMenu> ICalendarItemMenu::make(Kind kind, Host *host, QObject *lifetime)
{
    // Checked before the built-in event menu, so a factory registered for events replaces it.
    if (const Factory &factory = factoryOf(kind))
        return factory(host, lifetime);
    if (kind == Kind::Event)
        return std::make_unique<EventItemMenu>(host, lifetime);
    return nullptr;
}

std::optional<ICalendarItemMenu::Kind> ICalendarItemMenu::kindOfEntity(const QString &entityName)
{
    if (entityName.isEmpty())
        return std::nullopt;
    const auto model = KMCalCalendarStore::managedObjectModel();
    const km::ostore::EntityDesc *entity = model ? model->entity(entityName) : nullptr;
    if (!entity)
        return std::nullopt;
    if (entity->isKindOf(u"KMCalEvent"))
        return Kind::Event;
    if (entity->isKindOf(u"KMCalTask"))
        return Kind::Task;
    if (entity->isKindOf(u"KMCalNote"))
        return Kind::Note;
    return std::nullopt;
}

std::optional<ICalendarItemMenu::Kind> ICalendarItemMenu::kindOfIdentifier(const AlmanderID &identifier)
{
    return identifier ? kindOfEntity(identifier.objectType()) : std::nullopt;
}

const char *ICalendarItemMenu::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Event:
        return "event";
    case Kind::Task:
        return "task";
    case Kind::Note:
        return "note";
    }
    return "item";
}
