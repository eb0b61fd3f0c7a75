#include "taskviews/TaskViewServices.h"

#include "calendarviews/ICalendarItemMenu.h"
#include "model/KMCalTask.h"
#include "taskviews/TaskRowMenuController.h"

#include <QPointer>

namespace {

// The task row menu behind the item-menu interface, with the host as its delegate.
class TaskItemMenu final : public ICalendarItemMenu, public TaskRowMenuControllerDelegate {
public:
    TaskItemMenu(Host *host, QObject *lifetime) : m_host(host), m_lifetime(lifetime), m_hasLifetime(lifetime)
    {
        m_controller.setDelegate(this);
    }
    Kind kind() const override { return Kind::Task; }
    void setItems(const QList<BXIntermediaryObjectPtr> &items) override { m_controller.setTaskItems(items); }
    void setOtherItemsAreSelected(bool on) override { m_controller.setOtherItemsAreSelected(on); }
    void duplicateAndApplyAction(const ObjectBlock &block) override
    {
        m_controller.duplicateAndApplyAction(block ? TaskRowMenuController::TaskBlock([block](KMCalTask *t) { block(t); })
                                                   : TaskRowMenuController::TaskBlock());
    }
    std::optional<QList<AlmanderID>> deleteItems() override { return m_controller.deleteItems(); }
    std::optional<QList<AlmanderID>> deleteItemsWithoutConfirmation() override
    {
        return m_controller.deleteItemsWithoutConfirmation();
    }
    QMenu *menu() override { return m_controller.menu(); }

    // TaskRowMenuControllerDelegate
    QWidget *delegateWindow() override
    {
        Host *h = host();
        return h ? h->delegateWindow() : nullptr;
    }
    void taskRowMenuControllerDidDeleteTaskRows(TaskRowMenuController *, const QList<AlmanderID> &ids) override
    {
        if (Host *h = host())
            h->itemMenuDidDelete(Kind::Task, ids);
    }

private:
    Host *host() const { return m_hasLifetime && !m_lifetime ? nullptr : m_host; }

    TaskRowMenuController m_controller;
    Host *m_host;
    QPointer<QObject> m_lifetime;
    bool m_hasLifetime;
};

} // namespace

void TaskViewServices::registerServices()
{
    ICalendarItemMenu::setFactory(ICalendarItemMenu::Kind::Task, [](ICalendarItemMenu::Host *host, QObject *lifetime) {
        return std::unique_ptr<ICalendarItemMenu>(std::make_unique<TaskItemMenu>(host, lifetime));
    });
}
