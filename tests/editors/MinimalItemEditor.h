// The smallest item editor on the editor base: a title compared with the loaded one, a save that
// can be refused, templates from the store as triggers, and panes from a factory the test gives.
#pragma once

#include "editors/KMDCalendarItemEditorController.h"
#include "foundation/NSAlertBlocks.h"
#include "model/KMTemplate.h"
#include "store/KMCalCalendarStoreFetchRequests.h"

#include <functional>

namespace km::test {

// A concrete item editor that tests steer through public fields and read back through counters and
// lists. A save runs through saveEditorChanges(), which either refuses, or records the title and
// lets the base finish. Setting up a new event records the time it was given and fills the dates
// and sections.
class MinimalItemEditor : public KMDCalendarItemEditorController {
public:
    using Base = KMDCalendarItemEditorController;

    std::function<std::unique_ptr<SubEditorFactory>()> factoryMaker;
    QList<SubEditorSectionInfo> options;
    SubEditorViewController *timePane = nullptr;
    QString loadedTitle;
    bool refuseSave = false;
    int saves = 0;
    QStringList savedTitles;
    QStringList appliedTemplates;
    QList<km::Date> newEventTimes;

    SubEditorViewController *timeChooserController() override { return timePane; }
    QList<SubEditorSectionInfo> allSubEditors() const override { return options; }
    QString expandedSubEditorPreferenceKey() const override { return QStringLiteral("KMDEditorEventFields"); }
    std::optional<KMFetchRequest> triggerFetchRequest() const override
    {
        return KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(QStringLiteral("KMTemplate"));
    }
    bool _changesHaveBeenMade() override { return itemTitle() != loadedTitle; }
    bool saveEditorChanges() override
    {
        // Discarding and cancelling go to the base first, so they are not counted as saves and
        // refuseSave cannot hold them up.
        if (discardChanges() || userCanceledEditor())
            return Base::saveEditorChanges();
        // Returns before the base is reached, so a refused save leaves the counter and the saved
        // titles as they were.
        if (refuseSave) {
            km::beep();
            return false;
        }
        ++saves;
        savedTitles << itemTitle();
        return Base::saveEditorChanges();
    }
    void applyTemplate(KMTemplate *t) override { appliedTemplates << t->title(); }
    void setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date time, bool) override
    {
        // Setup counts as unfinished while the dates and sections are filled in; the flag goes up
        // again only after the last section is added.
        setSetupIsDone(false);
        setIsNewItem(true);
        newEventTimes << time;
        setStartDate(time.toQDateTime());
        // One hour in seconds: a start at 09:00 gives an end at 10:00.
        setEndDate(time.addingTimeInterval(3600).toQDateTime());
        _addSectionsRequiredForCurrentInfo();
        _addSectionsFromUserPreferences();
        setSetupIsDone(true);
    }

protected:
    std::unique_ptr<SubEditorFactory> makeSubEditorFactory() override
    {
        // Without a maker from the test, the base's own factory is used.
        return factoryMaker ? factoryMaker() : Base::makeSubEditorFactory();
    }
};

} // namespace km::test
