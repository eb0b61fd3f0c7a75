// The calendar chooser of the iCalendar import: the default choice, a pick, Cancel, Escape and the
// title bar, the stored flags, and a file imported through the status menu's item.
#include "app/StatusMenu.h"
#include "export/KMPickCalendarForCalendarItem.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalEvent.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetching.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

// Each case here opens a modal chooser, so what the "user" does has to be queued with whenShown
// before the blocking call is made. SetUp leaves two saved calendars, Home and Work, and the
// default event calendar that the store picks once both are there.
class Chooser : public km::test::ParisStoreTest {
protected:
    void SetUp() override
    {
        ParisStoreTest::SetUp();
        home = insertCalendar(QStringLiteral("Home"));
        work = insertCalendar(QStringLiteral("Work"));
        const km::Error error = store()->saveChanges();
        ASSERT_TRUE(error.isNull());
        defaultCalendar = KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store());
    }
    // A file of `text` in the case's own folder; its path.
    QString writeCalendarFile(const char *name, const QByteArray &text)
    {
        const QString path = files.filePath(QString::fromLatin1(name));
        QFile file(path);
        // This is EXPECT and not ASSERT because a fatal assertion returns without a value, which a
        // function returning QString can't do. The file is flushed and closed when `file` goes out
        // of scope, so the returned path can be read at once.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
        return path;
    }
    // How many stored events have this title; `check` sees each.
    int storedEventsTitled(const QString &title, const std::function<void(KMCalEvent *)> &check)
    {
        KMFetchRequest events(QStringLiteral("KMCalEvent"));
        int found = 0;
        // The title is compared in code and not in the request, so the fetch covers every
        // KMCalEvent. Expectations inside `check` run once per match; with no match they don't
        // run, which is why callers also compare the returned count.
        for (const auto &o : KMCalCalendarStoreFetching::objectsForFetchRequest(store(), &events))
            if (auto *e = dynamic_cast<KMCalEvent *>(o.get()); e && e->title() == title) {
                ++found;
                check(e);
            }
        return found;
    }
    void TearDown() override
    {
        // A case that called registerWithImport would otherwise leave its chooser registered for
        // the tests that follow.
        km::model::IPickCalendarForCalendarItem::setRegistered(nullptr);
        ParisStoreTest::TearDown();
    }
    ObjectRef<> insertCalendar(const QString &title)
    {
        ObjectRef<> c = store()->managedObjectContext()->insert(QStringLiteral("KMCalCalendar"));
        c->setValue(u"title", title);
        return c;
    }
    // Runs step on the chooser once it is shown modally.
    static void whenShown(std::function<void(KMPickCalendarForCalendarItem *)> step)
    {
        // The zero timer fires on the first turn of an event loop, here the one runModal starts,
        // so this must be called before runModal. ASSERT_TRUE leaves just the lambda: if another
        // widget is the active modal one, the test is marked failed and step doesn't run.
        QTimer::singleShot(0, [step] {
            auto *chooser = qobject_cast<KMPickCalendarForCalendarItem *>(QApplication::activeModalWidget());
            ASSERT_TRUE(chooser);
            step(chooser);
        });
    }
    static void pick(KMPickCalendarForCalendarItem *chooser, const QString &title)
    {
        // Triggers the first enabled action with this title. A disabled action of the same name is
        // passed over, so a calendar that is listed but can't be chosen ends in the failure below.
        for (QAction *a : chooser->calendarPopup()->menu()->actions())
            if (a->text() == title && a->isEnabled()) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
    }

    ObjectRef<> home, work;
    QTemporaryDir files;
    // Compared by address with what the chooser reports, so the same object has to come back, not
    // just one with an equal title.
    ManagedObject *defaultCalendar = nullptr;
};

TEST_F(Chooser, ImportReportsTheDefaultEventCalendarBeforeRunModalReturns)
{
    ASSERT_TRUE(defaultCalendar);
    int calls = 0;
    // A marker address that is never dereferenced. It tells "reported no calendar" (nullptr) apart
    // from "the callback never ran".
    ManagedObject *reported = reinterpret_cast<ManagedObject *>(1);
    bool returned = false;
    KMPickCalendarForCalendarItem chooser([&](ManagedObject *c) {
        ++calls;
        reported = c;
        // `returned` turns true after runModal, so a callback delivered later through the event
        // loop would fail here, while one made inside the modal loop passes.
        EXPECT_FALSE(returned);
    });
    whenShown([](KMPickCalendarForCalendarItem *c) {
        EXPECT_EQ(c->windowTitle(), KMPickCalendarForCalendarItem::kTitle);
        EXPECT_FALSE(c->calendarPopup()->text().isEmpty());
        c->importButton()->click();
    });
    chooser.runModal();
    returned = true;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reported, defaultCalendar);
}

TEST_F(Chooser, APickThenCancelEscapeOrTheTitleBarReportNone)
{
    const std::function<void(KMPickCalendarForCalendarItem *)> endings[] = {
        [](KMPickCalendarForCalendarItem *c) { c->cancelButton()->click(); },
        [](KMPickCalendarForCalendarItem *c) { QTest::keyClick(c, Qt::Key_Escape); },
        [](KMPickCalendarForCalendarItem *c) { c->close(); },
    };
    // Every ending gets a new chooser, and Work is picked first. The null report therefore shows
    // that the pick was dropped, not that nothing had been chosen.
    for (const auto &end : endings) {
        int calls = 0;
        ManagedObject *reported = reinterpret_cast<ManagedObject *>(1);
        KMPickCalendarForCalendarItem chooser([&](ManagedObject *c) {
            ++calls;
            reported = c;
        });
        whenShown([this, end](KMPickCalendarForCalendarItem *c) {
            pick(c, QStringLiteral("Work"));
            EXPECT_EQ(c->selectedCalendar(), work.get());
            end(c);
        });
        chooser.runModal();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(reported, nullptr);
    }
}

TEST_F(Chooser, TheStoredFlagsLeaveTheMenuAsItIsAndANullPickKeepsTheChoice)
{
    // Runs one chooser with the flags off or on and returns the titles in its popup. `seen` can be
    // captured by reference because runModal blocks until the step has filled it.
    auto titles = [this](bool flags) {
        KMPickCalendarForCalendarItem chooser([](ManagedObject *) {});
        chooser.showReadOnly = flags;
        chooser.excludeEKCalendars = flags;
        if (flags)
            chooser.excludedCalendars = QSet<ManagedObject *>{work.get()};
        QStringList seen;
        whenShown([&seen](KMPickCalendarForCalendarItem *c) {
            for (QAction *a : c->calendarPopup()->menu()->actions())
                seen << a->text();
            // A default-constructed identifier names no calendar. The selection must stay on the
            // default event calendar and not become empty.
            c->calendarSelectorDidSelectCalendarWithID(c->calendarSelectorGenerator(), AlmanderID());
            EXPECT_EQ(c->selectedCalendar(), KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(
                                                 KMCalCalendarStore::defaultCalendarStore()));
            // Ends the modal loop; the calendar it reports goes to an empty callback.
            c->importButton()->click();
        });
        chooser.runModal();
        return seen;
    };
    // Work has to be in the plain list, or the comparison below would prove little: with the flags
    // set, Work is also in excludedCalendars and must still be listed.
    const QStringList plain = titles(false);
    EXPECT_TRUE(plain.contains(QStringLiteral("Work")));
    EXPECT_EQ(titles(true), plain);
}

TEST_F(Chooser, AFileImportedThroughTheStatusMenuLandsInThePickedCalendar)
{
    KMPickCalendarForCalendarItem::registerWithImport();
    const QString path = writeCalendarFile(
        "party.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n"
                     "UID:party-2026@example.org\r\nDTSTAMP:20261201T100000Z\r\nDTSTART:20261231T200000Z\r\n"
                     "DTEND:20261231T230000Z\r\nSUMMARY:New Year party\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");

    StatusMenu::Actions actions;
    actions.importCalendarFile = [] { KMPickCalendarForCalendarItem::importCalendarFile(); };
    StatusMenu menu(QStringLiteral("AlmanderHelper 5.0"), actions);
    ASSERT_TRUE(menu.importCalendarFileItem());
    EXPECT_EQ(menu.importCalendarFileItem()->text(), QStringLiteral("Import Calendar File\u2026"));

    // The file dialog, then the chooser.
    QTimer::singleShot(0, [path] {
        // This step runs inside the file dialog's own loop, where the dialog is the active modal
        // widget.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        // Queued from here and not beside the outer timer. Queued out there, it would fire while
        // the file dialog was still on top and would find no chooser.
        whenShown([](KMPickCalendarForCalendarItem *c) {
            pick(c, QStringLiteral("Work"));
            c->importButton()->click();
        });
        dialog->selectFile(path);
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // Both modal loops run inside trigger, so the import is over when it returns and the store can
    // be checked without waiting.
    menu.importCalendarFileItem()->trigger();

    EXPECT_EQ(storedEventsTitled(QStringLiteral("New Year party"),
                                 [this](KMCalEvent *e) { EXPECT_EQ(e->calendar(), work.get()); }),
              1);
    // No unsaved changes means that the import saved its event itself; the test doesn't save after
    // it.
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
}

// An event whose rule cannot be kept is saved as a single event; the alert names it and its rule.
TEST_F(Chooser, AFileWithARuleNotKeptIsSavedAndTheAlertNamesTheRule)
{
    KMPickCalendarForCalendarItem::registerWithImport();
    const QString path = writeCalendarFile(
        "weekdays.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n"
                        "UID:weekdays@example.org\r\nDTSTAMP:20261201T100000Z\r\nDTSTART:20261228T080000Z\r\n"
                        "DTEND:20261228T083000Z\r\nRRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR\r\nSUMMARY:Standup\r\n"
                        "END:VEVENT\r\nEND:VCALENDAR\r\n");
    auto prompter = km::test::ScriptedPrompter::install();
    // The alert is raised inside importCalendarFileAtPath, so its answer must be set up before the
    // call.
    prompter->answer(0);
    whenShown([](KMPickCalendarForCalendarItem *c) { c->importButton()->click(); });
    // The result is still true: a dropped rule is a change to report, not a failed import.
    EXPECT_TRUE(KMPickCalendarForCalendarItem::importCalendarFileAtPath(path));
    // Fatal, because the lines below index the first question.
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("The calendar file was imported with changes."));
    const QString text = prompter->questions[0].informativeText;
    EXPECT_TRUE(text.contains(QStringLiteral("\"Standup\"")) && text.contains(QStringLiteral("RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR")))
        << text.toStdString();
    km::test::ScriptedPrompter::uninstall();

    EXPECT_EQ(storedEventsTitled(QStringLiteral("Standup"), [](KMCalEvent *e) { EXPECT_FALSE(e->hasRecurrence()); }),
              1);
    EXPECT_FALSE(store()->managedObjectContext()->hasChanges());
}

TEST_F(Chooser, AnUnreadableFileIsReportedInAnAlert)
{
    auto prompter = km::test::ScriptedPrompter::install();
    prompter->answer(0);
    // No whenShown step is queued, so the case counts on the failure being reported before a
    // chooser opens.
    EXPECT_FALSE(KMPickCalendarForCalendarItem::importCalendarFileAtPath(QStringLiteral("/nonexistent/x.ics")));
    ASSERT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(prompter->questions[0].message, QStringLiteral("The calendar file could not be imported."));
    km::test::ScriptedPrompter::uninstall();
}

} // namespace
