/*
 * Drives the global shortcuts without grabbing real keys. Fakes for the registry, the quick entry
 * and the note editor are placed in AppServices, and then the shortcuts are registered, which
 * leaves their handlers in the fake registry. A test presses a key by calling its handler and
 * looks at what the other two fakes recorded. The fakes have to go in after the base fixture's
 * reset and before the registration.
 */
#include "AppFixture.h"
#include "app/AppShortcuts.h"
#include "app/LVServicesHandler.h"
#include "app/LVWindowManager.h"

#include <QApplication>
#include <QMap>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

using km::app::AppServices;

struct FakeRegistry : km::app::IGlobalShortcutRegistry {
    void registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &key, std::function<void()> handler) override
    {
        // The map sorts by key, so the order of registration is kept separately.
        order << key;
        handlers[key] = std::move(handler);
    }
    QStringList order;
    QMap<QString, std::function<void()>> handlers;
};

struct FakeQuickEntry : km::app::IQuickEntryService {
    void showForShortcutIdentifier(const QString &identifier) override { shown << identifier; }
    QStringList shown;
};

struct FakeNoteEditor : km::app::INoteEditorService {
    QWidget *makeNoteEditorController() override
    {
        auto *editor = new QWidget;
        made << editor;
        return editor;
    }
    // Guarded pointers turn null when an editor is deleted, which lets a test see that closing a
    // window released it.
    QList<QPointer<QWidget>> made;
};

class AppShortcutsTest : public km::test::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        AppServices::shared().setGlobalShortcuts(registry);
        AppServices::shared().setQuickEntry(quickEntry);
        AppServices::shared().setNoteEditor(notes);
        AppShortcuts::registerShortcutsAndServices();
    }
    void TearDown() override
    {
        // Editors already released by a test are null here; the windows of the others are closed
        // so that they don't stay open into the next test.
        for (const QPointer<QWidget> &editor : notes->made)
            if (editor && editor->window())
                editor->window()->close();
        // No event loop runs in these tests, so pending deferred deletions are carried out by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppFixture::TearDown();
    }
    // An unregistered key yields an empty function, and calling that throws
    // std::bad_function_call.
    void press(const QString &key) { registry->handlers.value(key)(); }

    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    std::shared_ptr<FakeQuickEntry> quickEntry = std::make_shared<FakeQuickEntry>();
    std::shared_ptr<FakeNoteEditor> notes = std::make_shared<FakeNoteEditor>();
};

TEST_F(AppShortcutsTest, ThreeKeysRegisterInOrderAndTheProviderIsKept)
{
    EXPECT_EQ(registry->order, (QStringList{QStringLiteral("ADGlobalShortcutForNewTask"), QStringLiteral("ADGlobalShortcutForNewEvent"),
                                            QStringLiteral("ADGlobalShortcutForNewNote")}));
    ASSERT_TRUE(AppShortcuts::servicesHandler());
}

TEST_F(AppShortcutsTest, EachPressOpensItsOwnEntryOrNoteWindow)
{
    press(AppShortcuts::kNewTask);
    press(AppShortcuts::kNewTask);
    press(AppShortcuts::kNewEvent);
    EXPECT_EQ(quickEntry->shown, (QStringList{AppShortcuts::kNewTask, AppShortcuts::kNewTask, AppShortcuts::kNewEvent}))
        << "the key tells the quick entry a task from an event";
    EXPECT_TRUE(notes->made.isEmpty());

    press(AppShortcuts::kNewNote);
    press(AppShortcuts::kNewNote);
    ASSERT_EQ(notes->made.size(), 2);
    QWidget *first = notes->made[0]->window(), *second = notes->made[1]->window();
    EXPECT_NE(first, second) << "every press opens a separate window";
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    // Not kept alive: closing the window releases its editor.
    first->close();
    // Closing only schedules the deletion; without this flush the editor's pointer would still be
    // set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notes->made[0].isNull());
}

TEST_F(AppShortcutsTest, NoteShortcutWithoutEditorOpensNothing)
{
    // The shortcut was registered while an editor service was present. Removing the service
    // afterwards shows that the handler looks it up at the press and copes with finding none.
    AppServices::shared().setNoteEditor(nullptr);
    const int before = QApplication::topLevelWidgets().size();
    press(AppShortcuts::kNewNote);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

} // namespace
