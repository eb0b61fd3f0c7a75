// The item editors on a real X server, hosted as the Today popover hosts them: a 380 x 640 window,
// its navigation stack with a Back button, the real Today list and the start-up's editor
// registration. Editor, Item and TimePane are the editor class, its item and its time pane.
#pragma once

#include "OnX.h"

#include "editors/KMDTextFieldWithAutocomplete.h"
#include "editors/QDDatePicker.h"
#include "focus/FocusStoreTest.h"
#include "focus/IFocusItemEditors.h"
#include "focus/ItemEditorsRegistration.h"
#include "focus/KMDCalendarFocusDayItemsController.h"
#include "focus/KMDCalendarFocusDayItemsControllerModel.h"
#include "focus/KMDCalendarFocusDayItemsControllerOutlineView.h"
#include "focus/TodayNavigationController.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeZonePin.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace km::test::onx {

inline QString nameOf(const QWidget *w)
{
    using namespace Qt::StringLiterals;
    return w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() : u"none"_s;
}

template <class Editor, class Item, class TimePane>
class TodayEditorOnX : public km::test::FocusStoreTest {
protected:
    void SetUp() override
    {
        FocusStoreTest::SetUp();
        if (!onX())
            GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
        pin = std::make_unique<km::test::TimeZonePin>(QStringLiteral("Europe/Paris"));
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        if (!sections.isEmpty())
            setWanted(sections);
        ItemEditorsRegistration::registerServices();
        prompter = km::test::ScriptedPrompter::install();
    }
    void TearDown() override
    {
        window.reset();
        if (prompter) {
            km::test::ScriptedPrompter::uninstall();
            ItemEditorsRegistration::unregisterServices();
        }
        pin.reset();
        FocusStoreTest::TearDown();
    }
    // The Today view as the status item's popover shows it: 380 x 640, its own navigation stack.
    void showToday()
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 60, 380, 640);
        nav = new TodayNavigationController(window.get());
        nav->resize(380, 640);
        back = new QPushButton(QStringLiteral("Back"), nav);
        nav->setBackButton(back);
        list = new KMDCalendarFocusDayItemsController;
        nav->setRootViewController(list);
        ASSERT_TRUE(activate(window.get()));
        list->jumpToDate(day(0));
        waitFor([this] { return list->shownDate() && !list->loadingDate(); });
    }
    QModelIndex rowOf(const QString &title) const
    {
        return list->model()
            ->match(list->model()->index(0, 0), Qt::DisplayRole, title, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    // A double click on the row from the X server's pointer; the editor's sheet is active with the
    // title field focused.
    Editor *doubleClickRow(const QString &title)
    {
        waitFor([&] { return rowOf(title).isValid(); }, 60000);
        const QModelIndex row = rowOf(title);
        EXPECT_TRUE(row.isValid()) << title.toStdString();
        if (!row.isValid())
            return nullptr;
        if (!window->isActiveWindow()) {
            EXPECT_TRUE(activate(window.get()));
        }
        auto *view = list->outlineView();
        view->scrollTo(row);
        const QPoint at = view->viewport()->mapToGlobal(view->visualRect(row).center());
        EXPECT_TRUE(clickAt(at, true));
        waitFor([&] { return nav->findChild<QDialog *>() && nav->findChild<QDialog *>()->isActiveWindow(); }, 60000);
        sheet = nav->findChild<QDialog *>();
        EXPECT_TRUE(sheet) << "no editor sheet";
        // Xvfb runs no window manager to give the new window the keyboard.
        if (sheet && !sheet->isActiveWindow()) {
            EXPECT_TRUE(activate(sheet));
        }
        auto *editor = sheet ? sheet->findChild<Editor *>() : nullptr;
        EXPECT_TRUE(editor);
        if (editor) {
            waitFor([&] { return QApplication::focusWidget() == editor->titleField(); }, 60000);
            EXPECT_EQ(QApplication::focusWidget(), editor->titleField()) << nameOf(QApplication::focusWidget()).toStdString();
        }
        return editor;
    }
    Item *stored(const Item *item)
    {
        return dynamic_cast<Item *>(
            KMCalCalendarStoreLookups::fetchObjectWithID(store(), AlmanderID::AlmanderIDFromObject(item)));
    }
    static std::string orderOf(Editor *e)
    {
        QStringList names;
        for (QWidget *w : e->keyboardOrder())
            names << nameOf(w) + (w->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        return names.join(QStringLiteral(", ")).toStdString();
    }
    // The widgets Tab stops at, in the editor's order: shown, enabled, not handing the focus on
    // (a date field's own line edit).
    static QList<QWidget *> tabStops(Editor *e)
    {
        QList<QWidget *> out;
        for (QWidget *w : e->keyboardOrder())
            if (w->isVisible() && w->isEnabled() && !w->focusProxy())
                out << w;
        return out;
    }
    static TimePane *timePane(Editor *e)
    {
        return dynamic_cast<TimePane *>(e->timeChooserController());
    }
    // Tab from the keyboard until the focus leaves the widget it is in (a date field walks its
    // sections first); the widget that has it then.
    static QWidget *tabOnce()
    {
        QWidget *from = QApplication::focusWidget();
        for (int i = 0; i < 6 && QApplication::focusWidget() == from; ++i) {
            if (!xdotool({QStringLiteral("key"), QStringLiteral("Tab")}))
                return nullptr;
            QTest::qWait(60);
        }
        return QApplication::focusWidget();
    }
    // Today sections to show besides the default ones (none: the defaults).
    QStringList sections;
    std::unique_ptr<km::test::TimeZonePin> pin;
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    std::unique_ptr<QWidget> window;
    TodayNavigationController *nav = nullptr;
    QPushButton *back = nullptr;
    KMDCalendarFocusDayItemsController *list = nullptr;
    QPointer<QDialog> sheet;
};

} // namespace km::test::onx
