// Opening the event editor as the Today list does: editorForItem on a stored weekly event with
// attendees, tags, alarms and notes, to a laid-out editor, and back (the editor gone), against the
// same editor widgets given the same values by their setters, without store reads, set-up steps
// or pane bindings, laid out and gone in the same way, in the same run.
//   editor_open   median ratio of ours to the floor; goal 3 (estimated)
#include "BenchFigures.h"
#include "BenchStoreHome.h"
#include "calendarviews/IItemEditor.h"
#include "editors/EditorServices.h"
#include "editors/KMDEventEditorController.h"
#include "focus/ItemEditorsRegistration.h"
#include "intermediary/BXFactory.h"
#include "model/KMCalAttendee.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "platform/objectstore/Context.h"
#include "series/SeriesServices.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"

#include <QApplication>
#include <QLayout>
#include <QTextDocumentFragment>
#include <benchmark/benchmark.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;

// The stored event that openOurs opens. Its title, notes, attendees, tags and alarms repeat the
// literals in openFloor; change both together, or the two sides no longer show the same content
// and the ratio loses its meaning.
struct Fixture {
    km::ostore::ObjectRef<KMCalEvent> event;
    Fixture()
    {
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        km::ostore::Context *ctx = store->managedObjectContext();
        km::ostore::ObjectRef<> calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Home"));
        event = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        event->setTitle(QStringLiteral("Weekly planning"));
        event->setToOne(u"calendar", calendar.get());
        // Taken once, when the fixture is built. openFloor reads the clock at each call, so its
        // dates move on a little while the event's stay put; both last 3600 seconds.
        const double start = km::Date::now().seconds();
        event->setStartTime(start);
        event->setEndTime(start + 3600);
        event->setToOne(u"rootItem", event.get());
        event->setNotes(QStringLiteral("Agenda: budget, hiring, the road map and anything else."));
        for (int i = 0; i < 4; ++i) {
            auto *a = static_cast<KMCalAttendee *>(ctx->insert(QStringLiteral("KMCalAttendee")).get());
            a->setCommonName(QStringLiteral("Person %1").arg(i));
            a->setEmail(QStringLiteral("person%1@example.org").arg(i));
            event->addToMany(u"attendees", a);
        }
        for (const char *name : {"Work", "Planning", "Team"})
            event->addToMany(u"tags", KMTag::tagNamed(QString::fromLatin1(name), true, store));
        // The rule and the alarms are generated from the editor's own values type instead of being
        // inserted by hand as the attendees are.
        KMDCalendarItemEditorValues values;
        values.hasRecurrence = true;
        values.recurrenceType = 1;
        values.recurrenceInterval = 1;
        values.recurrenceDaysOfTheWeek = {2};
        values.alarms = {QVariantMap{{QStringLiteral("relativeTrigger"), -600.0}},
                         QVariantMap{{QStringLiteral("relativeTrigger"), -3600.0}}};
        event->setRecurrenceRuleFixRule(values.generateRecurrenceRuleUsingStore(store).get(), true);
        event->setToMany(u"alarms", values.generateAlarmsUsingStore(store));
        // Saved once here, so no iteration opens an event that is still waiting for its first
        // save.
        store->saveChanges();
    }
};

Fixture &fixture()
{
    // Built on first use, which is in BM_EditorOpen before its loop, so the inserts and the save
    // stay out of the timings. A global would be built before main had set anything up.
    static Fixture f;
    return f;
}

// The view is not shown, and Qt would otherwise put off polishing and layout until it was. Both
// are forced here, at one fixed size, so each side pays for them within its timed span.
void layOut(QWidget *view)
{
    view->resize(380, 640);
    view->ensurePolished();
    if (QLayout *layout = view->layout())
        layout->activate();
    benchmark::DoNotOptimize(view->sizeHint());
}

// deleteLater only posts an event, and no event loop runs between iterations. Sending the deferred
// deletes of all objects here puts the teardown in the timed span and keeps dead editors from
// piling up.
void gone() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void openOurs(KMCalEvent *event)
{
    std::unique_ptr<IItemEditor> editor = ItemEditorsRegistration::editorForEvent(event);
    layOut(editor->view());
    // The view is not touched after this. The reset comes before gone(), so that deletions it
    // defers are carried out in the same call.
    editor.reset();
    gone();
}

// The same editor and values, set through the setters from values read once before the run.
void openFloor()
{
    // Made during the first call and kept, so later calls only hand the list to the setter.
    static const QVariantList attendees = [] {
        QVariantList list;
        for (int i = 0; i < 4; ++i)
            list << QVariantMap{{QStringLiteral("name"), QStringLiteral("Person %1").arg(i)},
                                {QStringLiteral("email"), QStringLiteral("person%1@example.org").arg(i)}};
        return list;
    }();
    // The controller is itself the widget that layOut takes. It has no parent, so nothing else
    // frees it: the deleteLater below, carried out by gone(), is its release.
    auto *editor = new KMDEventEditorController;
    editor->loadViewIfNeeded();
    editor->setItemTitle(QStringLiteral("Weekly planning"));
    editor->setStartDate(km::Date::now().toQDateTime());
    editor->setEndDate(km::Date(km::Date::now().seconds() + 3600).toQDateTime());
    editor->setNotes(QTextDocumentFragment::fromPlainText(QStringLiteral("Agenda: budget, hiring, the road map and anything else.")));
    editor->setTags({QVariantMap{{QStringLiteral("title"), QStringLiteral("Work")}},
                     QVariantMap{{QStringLiteral("title"), QStringLiteral("Planning")}},
                     QVariantMap{{QStringLiteral("title"), QStringLiteral("Team")}}});
    editor->setAlarms({QVariantMap{{QStringLiteral("relativeTrigger"), -600.0}},
                       QVariantMap{{QStringLiteral("relativeTrigger"), -3600.0}}});
    editor->setHasRecurrence(true);
    editor->setRecurrenceType(1);
    editor->setAttendees(attendees);
    editor->_addSectionsRequiredForCurrentInfo();
    layOut(editor);
    editor->deleteLater();
    gone();
}

void BM_EditorOpen(benchmark::State &state)
{
    // The static fixture keeps its reference, so this plain pointer stays valid for the whole run.
    KMCalEvent *event = fixture().event.get();
    km::bench::Pairs pairs;
    for (auto _ : state) {
        // Floor and ours run back to back in each iteration, so a slow spell of the machine tends
        // to touch both halves of a pair. A floor of 4 ms and ours of 10 ms make a ratio of 2.5,
        // within the goal of 3.
        auto t0 = Clock::now();
        openFloor();
        const double floorTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        openOurs(event);
        const double oursTime = seconds(t0, Clock::now());
        pairs.add(oursTime, floorTime);
        state.SetIterationTime(oursTime);
    }
    pairs.report(state, "editor_open", 3.0);
}
// Manual time, because the loop body also holds the floor; only ours is given to SetIterationTime.
// Twenty iterations give twenty pairs for the median.
BENCHMARK(BM_EditorOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void prepare()
{
    KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
    SeriesServices::registerServices();
    BXFactory::registerFactory();
    EditorServices::registerServices();
    ItemEditorsRegistration::registerServices();
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this has to come
    // first. The offscreen one needs no display; a value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return km::bench::runInTemporaryHome<QApplication>(argc, argv, prepare);
}
