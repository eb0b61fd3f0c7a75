/*
 * Describes the filter as coloured text built from its related objects, and keeps its two dates.
 * Both dates are set on insertion; afterwards the store's will-save hook renews the modification
 * date alone.
 */
#include "model/SavedFilter.h"

#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"

using km::ostore::ObjectRef;

QList<SavedFilter::TextRun> SavedFilter::attributedDescription() const
{
    const km::Color black = km::Color::blackColor();
    QList<TextRun> runs;
    for (const char16_t *key : {u"eventCalendars", u"eventTags", u"noteTags", u"taskTags"}) {
        for (const ObjectRef<> &object : toMany(key)) {
            // Looks at the whole list and not at the current relationship, so separators also fall
            // between groups: one calendar and one task tag give three runs.
            if (!runs.isEmpty())
                runs << TextRun(QStringLiteral(", "), black);
            const QVariant c = object->value(u"color");
            km::Color color = black;
            // The type is checked before the value is read, so a missing colour or one of another
            // type stays black.
            if (c.metaType() == QMetaType::fromType<km::Color>() &&
                !c.value<km::Color>().isEqualToColor(km::Color::clearColor()))
                color = c.value<km::Color>();
            runs << TextRun(object->value(u"title").toString(), color);
        }
    }
    if (runs.isEmpty())
        runs << TextRun(KMLocalizedString(QStringLiteral("All Calendars/Tags")), black);
    return runs;
}

void SavedFilter::calendarStoreWillSave(KMCalCalendarStore *)
{
    // A filter that is being deleted gets no new date.
    if (!isDeleted())
        setValue(u"lastModifiedDate", QVariant::fromValue(km::Date::now()));
}

void SavedFilter::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    // One reading of the clock serves both dates, so a new filter starts with them equal.
    const QVariant now = QVariant::fromValue(km::Date::now());
    setPrimitiveValue(u"createdDate", now);
    setValue(u"lastModifiedDate", now);
}
