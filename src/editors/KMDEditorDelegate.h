// The host of an item editor (a calendar view's popover, the Today list's navigation stack).
#pragma once

#include "platform/base/Date.h"

#include <QRect>
#include <QString>
#include <QVariantMap>
#include <optional>

class KMCalEvent;
class KMDCalendarItemEditorController;
class QWidget;

// An error the editors report to their host ("KMDCalendarItemEditorDomain", -1: the save was cancelled).
struct KMDEditorError {
    QString domain;
    int code = 0;
    QVariantMap userInfo;
};

class KMDEditorDelegate {
public:
    virtual ~KMDEditorDelegate() = default;
    // Closes the editor: pops it from a navigation stack of two or more, else closes its popover.
    virtual void cancelEditor(KMDCalendarItemEditorController *editor) = 0;
    // Opens an editor for a new item of the entity ("KMCalEvent", "KMCalTask").
    virtual void showPopoverForNewItemOfTypeInViewInRectPreferredEdgeEditorReferenceTimeUseExactTime(
        const QString &entityName, QWidget *view, const QRect &rect, int edge, km::Date referenceTime,
        bool useExactTime) = 0;
    // Sent by the event editor's save before and after it writes an event.
    virtual void calendarItemEditorWillUpdateEvent(KMDCalendarItemEditorController *, KMCalEvent *) {}
    virtual void calendarItemEditorDidUpdateToEventChangesOccurencesError(KMDCalendarItemEditorController *,
                                                                         KMCalEvent *, bool,
                                                                         const std::optional<KMDEditorError> &)
    {
    }
};
