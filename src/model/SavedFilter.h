// A saved view filter with its calendars, tags and places.
#pragma once

#include "model/KMCalCalendarStoreObject.h"
#include "platform/objectstore/ManagedObject.h"
#include "settings/Color.h"

#include <QList>
#include <utility>

class SavedFilter : public km::ostore::ManagedObject, public KMCalCalendarStoreObject
{
public:
    // A run of text drawn in one colour.
    using TextRun = std::pair<QString, km::Color>;

    static QList<km::ostore::SortDescriptor> DefaultSortDescriptors() { return {}; }

    // The titles of the filter's calendars, then event, note and task tags, each in its colour
    // (black when it has none or a clear one), separated by black ", "; "All Calendars/Tags" when
    // the filter names none.
    QList<TextRun> attributedDescription() const;

    void calendarStoreWillSave(KMCalCalendarStore *store) override;

protected:
    void awakeFromInsert() override;
};
