/*
 * Connects the event and task editors with the focus list, the calendar views, the event menus and
 * the meeting mail. One template wraps both editor classes so that the controller a host pushes
 * also answers IItemEditor, and newEditor builds the editor for stored and new items alike. A
 * stored item is looked up by identifier and passed to editorForEvent or editorForTask, which turn
 * unsuitable items away before an editor exists. registerServices hands out pointers to
 * function-local statics and two lambdas; unregisterServices clears the same four hooks.
 */
#include "focus/ItemEditorsRegistration.h"

#include "calendarviews/EventRowMenuController.h"
#include "calendarviews/IMeetingRequests.h"
#include "calendarviews/KMDBaseCalendarViewController.h"
#include "calendarviews/KMDItemEditorAdapter.h"
#include "calendarviews/NotifyAttendeesQuestion.h"
#include "editors/EventEditorMeetings.h"
#include "editors/KMDEventEditorController.h"
#include "editors/KMDTaskEditorController.h"
#include "focus/IFocusItemEditors.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/ServiceSlot.h"

namespace {

// An item editor as the Today list's navigation stack takes it: the pushed controller itself
// answers the host's questions when it is popped.
template <class Editor> class HostedEditor final : public Editor, public IItemEditor {
public:
    using Editor::setDelegate;

    QWidget *view() override { return this; }
    void setDelegate(KMDBaseCalendarViewController *host) override
    {
        // Converts the host to the delegate type that the editor's own setDelegate takes; a null
        // host stays null.
        Editor::setDelegate(static_cast<KMDEditorDelegate *>(host));
    }
    // The Editor:: qualifier here and below names the base's method; without it the call would
    // find this override again and recurse without end.
    void allowFirstResponder() override { Editor::allowFirstResponder(); }
    bool discardChanges() const override { return Editor::discardChanges(); }
    // The interface declares this const but the editor's method is not, hence the cast. It is well
    // defined because newEditor creates the object non-const.
    bool userCanceledEditor() const override { return const_cast<HostedEditor *>(this)->Editor::userCanceledEditor(); }
    bool confirmCancelChangesIfNecessary() override { return Editor::confirmCancelChangesIfNecessary(); }
    bool saveEditorChanges() override { return Editor::saveEditorChanges(); }
    void removeAllSubEditors() override { Editor::removeAllSubEditors(); }
    void setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date referenceTime, bool useExactTime) override
    {
        Editor::setupEditorWithNewEventWithReferenceTimeUseExactTime(referenceTime, useExactTime);
    }
    void setupEditorWithNewTaskWithReferenceTime(km::Date referenceTime) override
    {
        Editor::setupEditorWithNewTaskWithReferenceTime(referenceTime);
    }
};

template <class Editor> std::unique_ptr<KMDItemEditorAdapter> newEditor()
{
    auto editor = std::make_unique<HostedEditor<Editor>>();
    // The view is loaded before the adapter is returned, so callers can fill the editor straight
    // away.
    editor->loadViewIfNeeded();
    return std::make_unique<KMDItemEditorAdapter>(std::move(editor));
}

class FocusItemEditors final : public IFocusItemEditors {
public:
    std::unique_ptr<IItemEditor> editorForItem(const AlmanderID &identifier) override
    {
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        if (!store)
            return nullptr;
        // A system calendar's event is read into a temporary store for as long as the set-up runs.
        std::unique_ptr<IItemEditor> editor;
        // The block writes to the local editor by reference and the result is returned right
        // afterwards, so this relies on the lookup running the block before it returns.
        KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
            store, identifier, [&](km::ostore::ManagedObject *object, KMCalCalendarStore *) {
                // A null object fails both casts, as does an object of another class; the result
                // then stays null and the list treats the item as refused.
                if (auto *event = dynamic_cast<KMCalEvent *>(object))
                    editor = ItemEditorsRegistration::editorForEvent(event);
                else if (auto *task = dynamic_cast<KMCalTask *>(object))
                    editor = ItemEditorsRegistration::editorForTask(task);
            });
        return editor;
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
        // Without registered invitations the request is dropped silently.
        if (IMeetingRequests *requests = IMeetingRequests::registered())
            requests->sendMeetingRequestForType({event}, type);
    }
};

FocusItemEditors &focusEditors()
{
    // Created on first use and kept until the process ends, so the pointer given to the slot
    // outlives every window.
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
    // Asked before newEditor, so a refused event costs no editor and no loaded view.
    if (!KMDEventEditorController::EditorSupportsItem(event))
        return nullptr;
    std::unique_ptr<KMDItemEditorAdapter> adapter = newEditor<KMDEventEditorController>();
    // The downcast holds because newEditor was called with this same class a line earlier; the two
    // must be changed together.
    static_cast<KMDEventEditorController *>(adapter->editor())->setupEditorWithEvent(event);
    return adapter;
}

std::unique_ptr<IItemEditor> ItemEditorsRegistration::editorForTask(KMCalTask *task)
{
    // The null test has to come first because the other two call into the task. Projects are
    // refused here even when they are editable.
    if (!task || task->isKindOfEntity(u"KMProject") || !task->isEditable())
        return nullptr;
    std::unique_ptr<KMDItemEditorAdapter> adapter = newEditor<KMDTaskEditorController>();
    static_cast<KMDTaskEditorController *>(adapter->editor())->setupEditorWithTask(task);
    return adapter;
}

void ItemEditorsRegistration::registerServices()
{
    km::store::ServiceSlot<IFocusItemEditors>::setRegistered(&focusEditors());
    IEventEditorMeetings::setRegistered(&meetings());
    // These editors come back loaded but empty; the caller fills them through one of the
    // setupEditorWithNew methods. An entity name other than these two gives null.
    KMDBaseCalendarViewController::setEditorFactory([](const QString &entityName) -> std::unique_ptr<IItemEditor> {
        if (entityName == QLatin1String("KMCalEvent"))
            return newEditor<KMDEventEditorController>();
        if (entityName == QLatin1String("KMCalTask"))
            return newEditor<KMDTaskEditorController>();
        return nullptr;
    });
    EventRowMenuController::setCalendarMover([](const AlmanderID &calendarID, const AlmanderID &eventID) {
        KMDEventEditorController::SetCalendarIDForEventID(calendarID, eventID);
    });
}

void ItemEditorsRegistration::unregisterServices()
{
    // The static objects themselves live on, so registerServices can be called again afterwards.
    km::store::ServiceSlot<IFocusItemEditors>::setRegistered(nullptr);
    IEventEditorMeetings::setRegistered(nullptr);
    KMDBaseCalendarViewController::setEditorFactory(nullptr);
    EventRowMenuController::setCalendarMover(nullptr);
}
