// Store fixture of the focus tests: one calendar, events (with attendees) and tasks (with
// subtasks) made in the default store, days counted from the current day, and a wait that keeps
// the main queue running.
#pragma once

#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/StoreTest.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace km::test {

class FocusStoreTest : public StoreTest {
protected:
    static constexpr double kHour = 3600;

    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // Stores enabled standard sections under the settings key.
    static void setWanted(const QStringList &keys, const QString &settingsKey = QStringLiteral("KMTodayViewSections"))
    {
        QVariantList list;
        for (const QString &k : keys)
            list << QVariantMap{{QStringLiteral("KMTodayViewSectionTypeKey"), QStringLiteral("KMTodayViewSectionTypeStandard")},
                                {QStringLiteral("KMTodayViewSectionIDKey"), k},
                                {QStringLiteral("KMTodayViewSectionEnabledKey"), true}};
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(list, settingsKey);
    }
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    km::ostore::ManagedObject *calendar()
    {
        if (!m_calendar) {
            m_calendar = ctx()->insert(QStringLiteral("KMCalCalendar"));
            m_calendar->setValue(u"title", QStringLiteral("Home"));
            m_calendar->setValue(u"color", QVariant::fromValue(km::Color::calibratedRGB(0.2, 0.6, 0.4)));
        }
        return m_calendar.get();
    }
    km::ostore::ObjectRef<KMCalTask> task(const QString &title, std::optional<double> due, KMCalTask *parent = nullptr)
    {
        km::ostore::ObjectRef<KMCalTask> t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        t->setToOne(u"calendar", calendar());
        if (due) {
            t->setDueDateIncludesTime(true);
            t->setDueTime(*due);
        }
        if (parent)
            parent->addSubTasksObject(t.get());
        return t;
    }
    km::ostore::ObjectRef<KMCalEvent> event(const QString &title, double start, const QStringList &attendees = {})
    {
        km::ostore::ObjectRef<KMCalEvent> e = ctx()->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        e->setTitle(title);
        e->setToOne(u"calendar", calendar());
        e->setStartTime(start);
        e->setEndTime(start + kHour);
        e->setToOne(u"rootItem", e.get());
        for (const QString &n : attendees) {
            auto *a = static_cast<KMCalAttendee *>(ctx()->insert(QStringLiteral("KMCalAttendee")).get());
            a->setCommonName(n);
            a->setEmail(n.toLower() + QStringLiteral("@example.org"));
            e->addToMany(u"attendees", a);
        }
        return e;
    }
    // Noon of the day `offset` days from the current day in the default zone.
    static km::Date day(long offset)
    {
        return km::Date(km::dateByAddingDays(km::beginningOfDay(km::Date::now()), offset).seconds() + 12 * kHour);
    }
    // Runs the main queue and the event loop until done() or ms have passed.
    static void waitFor(const std::function<bool()> &done, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            drainMainQueue();
            QTest::qWait(1);
        }
        drainMainQueue();
    }

    km::ostore::ObjectRef<> m_calendar;
};

} // namespace km::test
