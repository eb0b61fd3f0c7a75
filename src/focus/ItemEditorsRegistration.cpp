#include "focus/ItemEditorsRegistration.h"

#include "calendarviews/EventRowMenuController.h"
#include "calendarviews/IMeetingRequests.h"
#include "calendarviews/KMDBaseCalendarViewController.h"
#include "calendarviews/KMDItemEditorAdapter.h"
#include "calendarviews/NotifyAttendeesQuestion.h"
#include "editors/EventEditorMeetings.h"
#include "editors/KMDEventEditorController.h"
#include "focus/IFocusItemEditors.h"
#include "model/KMCalEvent.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"

namespace {

// The event editor as the Today list's navigation stack takes it: the pushed controller itself
// answers the host's questions when it is popped.
class HostedEventEditor final : public KMDEventEditorController, public IItemEditor {
public:
    using KMDEventEditorController::setDelegate;

    QWidget *view() override { return this; }
    void setDelegate(KMDBaseCalendarViewController *host) override
    {
        KMDEventEditorController::setDelegate(static_cast<KMDEditorDelegate *>(host));
    }
    void allowFirstResponder() override { KMDEventEditorController::allowFirstResponder(); }
    bool discardChanges() const override { return KMDEventEditorController::discardChanges(); }
    bool userCanceledEditor() const override
    {
        return const_cast<HostedEventEditor *>(this)->KMDEventEditorController::userCanceledEditor();
    }
    bool confirmCancelChangesIfNecessary() override { return KMDEventEditorController::confirmCancelChangesIfNecessary(); }
    bool saveEditorChanges() override { return KMDEventEditorController::saveEditorChanges(); }
    void removeAllSubEditors() override { KMDEventEditorController::removeAllSubEditors(); }
    void setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date referenceTime, bool useExactTime) override
    {
        KMDEventEditorController::setupEditorWithNewEventWithReferenceTimeUseExactTime(referenceTime, useExactTime);
    }
    void setupEditorWithNewTaskWithReferenceTime(km::Date) override {}
};

std::unique_ptr<KMDItemEditorAdapter> newEventEditor()
{
    auto editor = std::make_unique<HostedEventEditor>();
    editor->loadViewIfNeeded();
    return std::make_unique<KMDItemEditorAdapter>(std::move(editor));
}

class FocusItemEditors final : public IFocusItemEditors {
public:
    std::unique_ptr<IItemEditor> editorForItem(const AlmanderID &identifier) override
    {
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::ManagedObject *object = store ? KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier) : nullptr;
        if (auto *event = dynamic_cast<KMCalEvent *>(object))
            return ItemEditorsRegistration::editorForEvent(event);
        return nullptr;
    }
};

class EditorMeetings final : public IEventEditorMeetings {
public:
    bool canSendMeetingRequest() override { return IMeetingRequests::canSend(); }
    int askIfAttendeesShouldBeNotified(int changeType) override
    {
        return NotifyAttendeesQuestion::askIfAttendeesShouldBeNotified(changeType);
    }
    void sendMeetingRequestForType(const AlmanderID &event, int type) override
    {
        if (IMeetingRequests *requests = IMeetingRequests::registered())
            requests->sendMeetingRequestForType({event}, type);
    }
};

FocusItemEditors &focusEditors()
{
    static FocusItemEditors editors;
    return editors;
}

EditorMeetings &meetings()
{
    static EditorMeetings m;
    return m;
}

} // namespace

std::unique_ptr<IItemEditor> ItemEditorsRegistration::editorForEvent(KMCalEvent *event)
{
    if (!KMDEventEditorController::EditorSupportsItem(event))
        return nullptr;
    std::unique_ptr<KMDItemEditorAdapter> adapter = newEventEditor();
    static_cast<KMDEventEditorController *>(adapter->editor())->setupEditorWithEvent(event);
    return adapter;
}

void ItemEditorsRegistration::registerServices()
{
    km::store::ServiceSlot<IFocusItemEditors>::setRegistered(&focusEditors());
    IEventEditorMeetings::setRegistered(&meetings());
    KMDBaseCalendarViewController::setEditorFactory([](const QString &entityName) -> std::unique_ptr<IItemEditor> {
        if (entityName == QLatin1String("KMCalEvent"))
            return newEventEditor();
        return nullptr;
    });
    EventRowMenuController::setCalendarMover([](const AlmanderID &calendarID, const AlmanderID &eventID) {
        KMDEventEditorController::SetCalendarIDForEventID(calendarID, eventID);
    });
}

void ItemEditorsRegistration::unregisterServices()
{
    km::store::ServiceSlot<IFocusItemEditors>::setRegistered(nullptr);
    IEventEditorMeetings::setRegistered(nullptr);
    KMDBaseCalendarViewController::setEditorFactory(nullptr);
    EventRowMenuController::setCalendarMover(nullptr);
}
