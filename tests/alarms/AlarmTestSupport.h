// The controller's tests: a temporary store, a notification centre over the fake server on the
// private bus, the test clock, and helpers that make items with alarms and their records.
#pragma once

#include "alarms/AlarmNotificationController.h"
#include "model/KMAlarmNotification.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalEvent.h"
#include "model/KMCalNote.h"
#include "model/KMCalTask.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeNotificationServer.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "series/KMSeriesExpander.h"
#include "series/SeriesServices.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/IRecurrenceExpander.h"
#include "store/IOccurrenceExpander.h"
#include "store/KMCalCalendarStore.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <QDBusConnection>
#include <gtest/gtest.h>
#include <memory>

namespace km::test {

// 2026-05-04 10:00:00 UTC, a Monday.
constexpr double kAlarmNow = 799581600;
// Seconds, the unit of kAlarmNow and of Date, so test times are made by plain addition.
constexpr double kHour = 3600;
// Exactly 24 hours; across a clock change this is not the same local time on the next day.
constexpr double kDay = 86400;

// Base for the controller's tests. SetUp provides the bus, server, centre and an unsaved calendar
// but no controller: a test prepares its items and calls startController() when it wants one.
// Items and records made by the helpers stay unsaved until save().
class AlarmControllerTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        defaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        // Connections are looked up by name, so a fresh number per test prevents one test from
        // getting the connection of another.
        static int counter = 0;
        m_connection = QStringLiteral("km-alarm-controller-test-%1").arg(++counter);
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connection);
        // Skipping returns from here with the centre and calendar still null. TearDown runs all
        // the same, and a derived SetUp has to test IsSkipped() before going on.
        if (!bus.isConnected())
            GTEST_SKIP() << "no session bus";
        // The server must be on the bus before the centre is built on that connection.
        ASSERT_TRUE(server.start());
        SeriesServices::registerServices();
        center = std::make_unique<km::unotify::UserNotificationCenter>(bus);
        store();
        calendar = ctx()->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Home"));
        // Not saved here; the first save() of a test writes the calendar along with its items.
        calendar->setValue(u"generateAlarmsForThisDevice", true);
    }
    void TearDown() override
    {
        if (controller)
            controller->stop();
        // Registered as a plain pointer, so it is withdrawn before the controller goes; the
        // controller in turn goes before the centre it was created with.
        km::store::IAlarmRecords::setRegistered(nullptr);
        controller.reset();
        center.reset();
        km::store::IRecurrenceExpander::setRegistered(nullptr);
        km::store::IOccurrenceExpander::setRegistered(nullptr);
        StoreTest::TearDown();
        // Gives up the name; the connection itself lives on until the copy in the bus member is
        // gone too.
        if (!m_connection.isEmpty())
            QDBusConnection::disconnectFromBus(m_connection);
    }

    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // saveChanges() yields an error on failure. The assertion leaves just this helper, so a test
    // goes on after a failed save.
    void save() { ASSERT_FALSE(store()->saveChanges()); }
    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }

    // Creates the controller over the centre and registers it for the records.
    void startController()
    {
        controller = AlarmNotificationController::create(center.get());
        km::store::IAlarmRecords::setRegistered(controller.get());
    }
    // One pass, as the start-up check asks for it; waits for its end.
    void runPass()
    {
        // Read before the request, since passes may have run already: the wait is for a higher
        // count, not for a first pass.
        const int before = controller->passesRun();
        controller->onCreateLocalNotification(nullptr);
        ASSERT_TRUE(waitUntil([&] { return controller->passesRun() > before; }));
    }

    km::ostore::ObjectRef<KMCalAlarm> alarm(double relative)
    {
        auto a = ctx()->insertAs<KMCalAlarm>(QStringLiteral("KMCalAlarm"));
        // Seconds before the item's time: with an event at kAlarmNow + kHour, a value of kHour -
        // 60 = 3540 fires at kAlarmNow + 60.
        a->setRelativeTrigger(relative);
        return a;
    }
    km::ostore::ObjectRef<KMCalEvent> event(double start, const QString &title = QStringLiteral("Meeting"),
                                            const QString &entity = QStringLiteral("KMCalEvent"))
    {
        auto e = ctx()->insertAs<KMCalEvent>(entity);
        e->setIsAllDay(false);
        e->setTitle(title);
        // A plain event is its own root; code that matches an occurrence to its series compares
        // this link.
        e->setToOne(u"rootItem", e.get());
        e->setToOne(u"calendar", calendar.get());
        e->setStartTime(start);
        e->setEndTime(start + kHour);
        return e;
    }
    km::ostore::ObjectRef<KMCalTask> task(double due, const QString &title = QStringLiteral("Report"))
    {
        auto t = ctx()->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        t->setTitle(title);
        // Makes the due time count to the second; without it the task is due at the end of its
        // day.
        t->setDueDateIncludesTime(true);
        t->setEndTime(due);
        return t;
    }
    km::ostore::ObjectRef<> note(double pinned, bool pinnedAsTask = true, const QString &title = QStringLiteral("Memo"))
    {
        auto n = ctx()->insert(QStringLiteral("KMCalNote"));
        n->setValue(u"title", title);
        n->setValue(u"dateToPinOnCalendar", QVariant::fromValue(km::Date(pinned)));
        // A note pinned with false here gets no record when the upcoming ones are rebuilt.
        n->setValue(u"isDateToPinForTask", pinnedAsTask);
        return n;
    }
    // An alarm of the item (events share alarms through "alarms"; tasks and notes own theirs).
    km::ostore::ObjectRef<KMCalAlarm> alarmOf(km::ostore::ManagedObject *item, double relative)
    {
        auto a = alarm(relative);
        // Sets the whole list again with the new alarm appended, so repeated calls give an event
        // several alarms.
        if (item->isKindOfEntity(u"KMCalEvent"))
            item->setToMany(u"alarms", item->toMany(u"alarms") << km::ostore::ObjectRef<>(a.get()));
        else if (item->isKindOfEntity(u"KMCalTask"))
            a->setToOne(u"task", item);
        else
            a->setToOne(u"note", item);
        return a;
    }
    // A record of the alarm for the item, firing at t (not saved).
    km::ostore::ObjectRef<KMAlarmNotification> record(KMCalAlarm *a, km::ostore::ManagedObject *item, double t)
    {
        auto r = ctx()->insertAs<KMAlarmNotification>(QStringLiteral("KMAlarmNotification"));
        r->setToOne(u"parentAlarm", a);
        // Without an item the record has no owner, and readers of calendarItem() must expect null.
        if (item)
            r->setToOne(item->isKindOfEntity(u"KMCalEvent") ? u"event"
                        : item->isKindOfEntity(u"KMCalTask") ? u"task"
                                                              : u"note",
                        item);
        r->setTimeToFire(t);
        return r;
    }
    // Every record in the store, as the default store now reads it.
    QList<KMAlarmNotification *> records()
    {
        // Holds plain pointers without ownership: use them at once and fetch again after a
        // deletion.
        QList<KMAlarmNotification *> list;
        for (const auto &o : store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMAlarmNotification"))))
            if (auto *r = dynamic_cast<KMAlarmNotification *>(o.get()))
                list << r;
        return list;
    }
    // Deletes every record (the model makes some on its own when alarms are saved).
    void clearRecords()
    {
        // The list is complete before the first deletion, so deleting does not disturb the loop.
        for (KMAlarmNotification *r : records())
            ctx()->deleteObject(r);
        save();
    }
    QStringList pendingIdentifiers() const
    {
        QStringList ids;
        for (const auto &n : center->scheduledNotifications())
            ids << n.identifier;
        return ids;
    }
    // No record carries a mark without its pending notification, and no identifier is pending twice.
    void expectMarksPending()
    {
        const QStringList pending = pendingIdentifiers();
        // The set drops repeats: identifiers a, b, b give 2 against 3 and fail.
        EXPECT_EQ(QSet<QString>(pending.begin(), pending.end()).size(), pending.size());
        for (KMAlarmNotification *r : records()) {
            // An empty identifier means the record has no notification pending. The check goes one
            // way: a pending notification without a record is not reported.
            if (!r->alarmIdentifier().isEmpty()) {
                EXPECT_TRUE(pending.contains(r->alarmIdentifier())) << r->alarmIdentifier().toStdString();
            }
        }
    }

    TestClock clock{kAlarmNow};
    // Has no default constructor, so it starts with a placeholder name until SetUp assigns the
    // real connection.
    QDBusConnection bus{QString()};
    FakeNotificationServer server;
    // Declared after the server and before the controller, so that destruction in reverse order
    // ends the controller first and the server last.
    std::unique_ptr<km::unotify::UserNotificationCenter> center;
    std::shared_ptr<AlarmNotificationController> controller;
    km::ostore::ObjectRef<> calendar;

private:
    QString m_connection;
};

} // namespace km::test
