// The event editor's tests: a store with three own calendars (one without zone, Paris, New York)
// offered by the calendar selector, the scripted prompter, and stored events on them.
#pragma once

#include "editors/KMDCalendarSelector.h"
#include "editors/KMDEventEditorController.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "platform/objectstore/Context.h"
#include "store/AlmanderID.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"
#include "support/TimeZonePin.h"

#include <gtest/gtest.h>

namespace km::editors::test {

using namespace Qt::StringLiterals;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

// Seconds counted from 2001-01-01 UTC: 9259 whole days and 22400 seconds lead to 9 May 2026,
// 06:13:20 UTC, which is 08:13:20 in Paris. The weekday matters, as the weekly rule in event()
// names it.
constexpr double kStart = 800000000; // a Saturday, 08:13:20 in Paris

class EventEditorTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        prompter = km::test::ScriptedPrompter::install();
        // The source reads the calendars list each time it is called, so it can be set before the
        // list is filled, and a calendar a test adds later is offered too. It captures this, so
        // TearDown has to clear it.
        KMDCalendarSelector::setGroupSourceForTesting([this] {
            KMDCalendarSelector::Group group;
            group.title = u"Own"_s;
            for (const auto &c : calendars)
                group.calendars << KMDCalendarSelector::CalendarEntry{AlmanderID::AlmanderIDFromObject(c.get()),
                                                                     c->value(u"title").toString(), std::nullopt, false};
            return QList<KMDCalendarSelector::Group>{group};
        });
        home = calendar("Home");
        paris = calendar("Paris", "Europe/Paris");
        york = calendar("York", "America/New_York");
    }
    void TearDown() override
    {
        // The editor goes first, while the store, the prompter and the calendar source it may use
        // are still in place.
        editor.reset();
        KMDCalendarSelector::setGroupSourceForTesting({});
        km::test::ScriptedPrompter::uninstall();
        StoreTest::TearDown();
    }
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    ObjectRef<> calendar(const char *title, const char *zone = nullptr)
    {
        ObjectRef<> c = ctx()->insert(u"KMCalCalendar"_s);
        c->setValue(u"title", QString::fromLatin1(title));
        // Without a zone the value stays unset. The result of the lookup is dereferenced
        // unchecked, so the name must be a known zone.
        if (zone)
            c->setValue(u"timeZone", QVariant::fromValue(*km::TimeZone::named(QString::fromLatin1(zone))));
        calendars << c;
        return c;
    }
    // Stores an hour-long event, its own root item; the save also writes the calendars inserted so
    // far.
    ObjectRef<KMCalEvent> event(ManagedObject *cal, bool weekly = false)
    {
        ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(u"KMCalEvent"_s);
        e->setTitle(u"Standup"_s);
        e->setToOne(u"calendar", cal);
        e->setStartTime(kStart);
        e->setEndTime(kStart + 3600);
        e->setToOne(u"rootItem", e.get());
        if (weekly) {
            KMDCalendarItemEditorValues values;
            values.hasRecurrence = true;
            values.recurrenceType = 1;
            values.recurrenceInterval = 1;
            // Weekdays count from Sunday as 1, so 7 is Saturday, the day of kStart.
            values.recurrenceDaysOfTheWeek = {7};
            e->setRecurrenceRuleFixRule(values.generateRecurrenceRuleUsingStore(store()).get(), true);
        }
        // An ASSERT would not compile here, since it returns without a value.
        EXPECT_TRUE(store()->saveChanges().isNull());
        return e;
    }
    // The fixture owns the editor: a second call destroys the first one, and pointers to it
    // dangle.
    KMDEventEditorController *open()
    {
        editor = std::make_unique<KMDEventEditorController>();
        editor->loadViewIfNeeded();
        return editor.get();
    }

    // As a member it holds from before SetUp until after TearDown, so times read as Paris time
    // whatever the machine's zone.
    km::test::TimeZonePin pin{u"Europe/Paris"_s};
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    QList<ObjectRef<>> calendars;
    ObjectRef<> home, paris, york;
    std::unique_ptr<KMDEventEditorController> editor;
};


} // namespace km::editors::test
