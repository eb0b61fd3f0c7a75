// The Focus pane over the default settings and a store with smart groups: the rows it lists and
// checks, what a toggle and a drop store (and what they leave alone), the segment's setting, the
// drops it refuses, and smart groups coming and going while it is shown.
#include "PanesFixture.h"

#include "focus/FocusPreferencesViewController.h"
#include "platform/objectstore/Context.h"
#include "preferences/FocusPreferencesPane.h"
#include "preferences/FocusSectionsTableView.h"
#include "settings/KMDefaultKeys.h"
#include "store/AlmanderID.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace km::test;
using Prefs = FocusPreferencesViewController;

namespace focus_pane_test {

// The two settings the pane edits: segment 0 works on kMain and segment 1 on kToday. A change to
// one must leave the other as it was.
const QString kMain = QStringLiteral("KMTodayViewSections");
const QString kToday = QStringLiteral("KMTodaySidebarViewSections");

// The built-in rows in the order of their default positions, 0 to 9, so an index here is also a
// position: "Show Notes" is 7. Weather and alarms are in the stored list too but have no row.
const QStringList kDefaultTitles{QStringLiteral("Show Events"),   QStringLiteral("Due Tasks"),
                                 QStringLiteral("Overdue Tasks"), QStringLiteral("Starred Tasks"),
                                 QStringLiteral("In Progress Tasks"), QStringLiteral("Tasks Starting"),
                                 QStringLiteral("Next Actions"),  QStringLiteral("Show Notes"),
                                 QStringLiteral("Tasks Completed"), QStringLiteral("Attendees")};

// The pane is built and shown in SetUp, but a test calls viewWillAppear itself, after it has
// arranged the smart groups and settings it wants the rows made from.
class FocusPaneTest : public PanesTest {
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        pane = std::make_unique<FocusPreferencesPane>();
        // The pane needs a real size and has to be shown, as dropRowAbove takes its drop point
        // from the row's rectangle.
        pane->resize(420, 520);
        pane->show();
    }
    void TearDown() override
    {
        // The pane goes before the base fixture takes down what the pane works on.
        pane.reset();
        PanesTest::TearDown();
    }
    // Inserts without saving, so that several groups can go into one save().
    km::ostore::ObjectRef<> smartGroup(const QString &title)
    {
        km::ostore::ObjectRef<> g = store()->managedObjectContext()->insert(QStringLiteral("KMSmartGroup"));
        g->setValue(u"title", title);
        g->setValue(u"groupEntityName", QStringLiteral("KMCalTask"));
        return g;
    }
    // The drain runs what the save put on the main queue. A failed ASSERT leaves just this helper,
    // not the test that called it.
    void save()
    {
        ASSERT_TRUE(store()->saveChanges().isNull());
        drainMainQueue();
    }
    static QString idOf(const km::ostore::ObjectRef<> &o) { return AlmanderID::AlmanderIDFromObject(o.get()).stringValue(); }
    // Gives the registered defaults when nothing has been written for the key. To show that
    // nothing was written, tests therefore look at valueForKey, which is null in that case.
    static QVariantList stored(const QString &key) { return defaults()->arrayForKey(key); }
    // Maps are compared whole, so an entry without a position differs from one with any position.
    // Leaving sequence out leaves the key out, as in the default entries for weather and alarms.
    static QVariantMap entry(const QString &id, bool on, std::optional<qint64> sequence = std::nullopt,
                             const QString &type = Prefs::kStandard)
    {
        QVariantMap m{{Prefs::kTypeKey, type}, {Prefs::kIDKey, id}, {Prefs::kEnabledKey, on}};
        if (sequence)
            m.insert(Prefs::kSequenceKey, *sequence);
        return m;
    }
    // "title" for each row, with "[x]" when its box is checked, as the row views show them.
    QStringList rows() const
    {
        QStringList out;
        for (int row = 0; row < pane->numberOfRowsInTableView(); ++row) {
            FocusCell *cell = pane->cellForRow(row);
            // A missing cell still takes its place in the list, so that the rows after it keep
            // their index in a failed comparison.
            if (!cell) {
                out << QStringLiteral("<no cell>");
                continue;
            }
            out << cell->textLabel->text() + (cell->checkbox->isChecked() ? QStringLiteral(" [x]") : QString());
        }
        return out;
    }
    int rowOf(const QString &title) const
    {
        for (int row = 0; row < pane->numberOfRowsInTableView(); ++row)
            if (pane->cellForRow(row) && pane->cellForRow(row)->textLabel->text() == title)
                return row;
        return -1;
    }
    // The row is looked up by title at the moment of the click, because drops and new groups move
    // rows.
    void clickBox(const QString &title)
    {
        const int row = rowOf(title);
        ASSERT_GE(row, 0) << title.toStdString();
        pane->cellForRow(row)->checkbox->click();
    }
    // Drags row from onto the upper half of row onto (the gap above it) through the viewport's
    // drop events; whether the drop was taken.
    bool dropRowAbove(int from, int onto)
    {
        // The drag events hold a plain pointer to this data, so it has to outlive all three of
        // them.
        std::unique_ptr<QMimeData> data(pane->pasteboardWriterForRow(from));
        if (!data)
            return false;
        QWidget *viewport = pane->tableView->viewport();
        const QRect target = pane->tableView->visualRect(pane->tableView->model()->index(onto, 0));
        // Two pixels below the row's top edge is within its upper half, which stands for the gap
        // above the row.
        const QPointF at(target.center().x(), target.top() + 2);
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        // A refused move ends the drag, and no drop event is sent, as in a real drag.
        if (!move.isAccepted())
            return false;
        EXPECT_EQ(pane->tableView->shownDropRow(), onto);
        QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }
    // A timeout is not reported here, so callers check the condition again afterwards. The main
    // queue is drained as well as the event loop run, since the pane's updates may need either.
    static void waitFor(const std::function<bool()> &done, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < ms) {
            drainMainQueue();
            QTest::qWait(5);
        }
    }

    std::unique_ptr<FocusPreferencesPane> pane;
};

TEST_F(FocusPaneTest, DefaultOrderThenSmartGroupsByTitle)
{
    // Inserted against the alphabet, so that the expected order can come from the titles and not
    // from the insertion.
    smartGroup(QStringLiteral("Zeta"));
    smartGroup(QStringLiteral("Alpha"));
    save();
    // The save may have recorded refreshes of its own; from here on the list holds those caused by
    // showing the pane.
    clearRefreshes();
    pane->viewWillAppear();
    EXPECT_EQ(pane->syncKey, kMain);
    EXPECT_EQ(pane->preferenceIdentifier(), QStringLiteral("FocusPreferences"));
    EXPECT_EQ(pane->toolbarItemLabel(), QStringLiteral("Focus"));
    EXPECT_FALSE(pane->toolbarItemImage().pixmap(32, 32).isNull());
    const QStringList expected{QStringLiteral("Show Events [x]"), QStringLiteral("Due Tasks [x]"),
                               QStringLiteral("Overdue Tasks [x]"), QStringLiteral("Starred Tasks"),
                               QStringLiteral("In Progress Tasks"), QStringLiteral("Tasks Starting"),
                               QStringLiteral("Next Actions"), QStringLiteral("Show Notes"),
                               QStringLiteral("Tasks Completed"), QStringLiteral("Attendees [x]"),
                               QStringLiteral("Alpha"), QStringLiteral("Zeta")};
    EXPECT_EQ(rows(), expected);
    EXPECT_TRUE(pane->weatherButton->isChecked());
    // Smart filters have their own row view with the detail text; built-in sections none.
    struct Case {
        int row;
        const char *cell;
        bool detail;
    } const cases[] = {{0, "FocusCell", false}, {9, "FocusCell", false}, {10, "FocusSmartCell", true}, {11, "FocusSmartCell", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        FocusCell *cell = pane->cellForRow(c.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->objectName(), QLatin1String(c.cell));
        EXPECT_EQ(cell->detailLabel->isVisibleTo(cell), c.detail);
        EXPECT_EQ(cell->detailLabel->text(), QStringLiteral("Smart Filter"));
    }
    // In memory the positions are explicit: the first unpositioned takes the last positioned number.
    QList<qint64> sequences;
    for (const auto &s : pane->sections)
        sequences << s->sequence();
    // "Attendees" holds 9, the last stored position, so "Alpha" gets 9 as well and "Zeta" gets 10.
    // The shared number does not move "Alpha" up among the built-in rows.
    EXPECT_EQ(sequences, (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 10}));
    // Showing the pane stores nothing.
    EXPECT_TRUE(defaults()->valueForKey(kMain).isNull());
    EXPECT_TRUE(refreshes().isEmpty());
}

TEST_F(FocusPaneTest, ToggleStoresOnlyThatSectionAtTheEnd)
{
    // A section the pane does not list, with a key of its own, stays as it is.
    QVariantList before = stored(kMain);
    QVariantMap pinned = entry(QStringLiteral("KMTodayShowPinnedNotes"), true, 3);
    pinned.insert(QStringLiteral("Extra"), QStringLiteral("kept"));
    // Put in the middle of the list, so that a rewrite which moved unlisted entries to either end
    // would show.
    before.insert(2, pinned);
    defaults()->setObjectForKey(before, kMain);
    clearRefreshes();
    pane->viewWillAppear();

    // The sequence is the section's default position, which a toggle writes along with the new
    // state. "Show Notes" comes twice, with another section toggled in between, so its entry has
    // to be found again and moved back to the end.
    struct Case {
        const char *title, *id;
        bool on;
        qint64 sequence;
    } const cases[] = {
        {"Show Notes", "KMTodayShowNotes", true, 7},
        {"Show Events", "KMTodayShowEvents", false, 0},
        {"Show Notes", "KMTodayShowNotes", false, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const QVariantList was = stored(kMain);
        clickBox(QString::fromLatin1(c.title));
        const QVariantList now = stored(kMain);
        // An unchanged size means that the section's old entry was replaced, not joined by a
        // second one.
        ASSERT_EQ(now.size(), was.size());
        EXPECT_EQ(now.last().toMap(), entry(QString::fromLatin1(c.id), c.on, c.sequence));
        // With the toggled section taken out, the old list must equal the new one without its last
        // entry, in content and in order.
        QVariantList others = was;
        others.removeIf([&](const QVariant &v) { return v.toMap().value(Prefs::kIDKey) == QLatin1String(c.id); });
        EXPECT_EQ(now.mid(0, now.size() - 1), others);
        EXPECT_EQ(refreshes().last(), kMain);
    }
    EXPECT_TRUE(stored(kMain).contains(pinned));
    EXPECT_TRUE(stored(kMain).contains(entry(QStringLiteral("KMTodayShowAlarms"), false)));
    EXPECT_EQ(stored(kToday), KMDefaultKeys::defaultDictionary().value(kToday).toList());

    // The weather box writes the weather section the same way.
    pane->weatherButton->click();
    // The default weather entry has no position at all; once toggled, it carries kUnsequenced
    // explicitly.
    EXPECT_EQ(stored(kMain).last().toMap(),
              entry(QStringLiteral("KMTodayShowWeather"), false, Prefs::kUnsequenced));
    EXPECT_EQ(Prefs::PreferredSortOrderForKey(kMain).value(QStringLiteral("KMTodayShowNotes")), 7);
}

TEST_F(FocusPaneTest, DropOfRowTwoAboveRowFiveStoresEveryRowByIndex)
{
    auto group = smartGroup(QStringLiteral("Errands"));
    save();
    QVariantList before = stored(kMain);
    const QVariantMap pinned = entry(QStringLiteral("KMTodayShowPinnedNotes"), true, 3);
    before.prepend(pinned);
    defaults()->setObjectForKey(before, kMain);
    pane->viewWillAppear();
    ASSERT_EQ(pane->numberOfRowsInTableView(), 11);

    // Gap 5 is counted with the dragged row still in its place. Taking row 2 out moves the rows
    // below it up by one, so "Overdue Tasks" ends at index 4, just above "Tasks Starting", which
    // is why the expected list uses move(2, 4).
    ASSERT_TRUE(dropRowAbove(2, 5));
    QStringList order = kDefaultTitles;
    order.move(2, 4);
    order << QStringLiteral("Errands");
    QStringList shown;
    for (const QString &r : rows())
        shown << QString(r).remove(QStringLiteral(" [x]"));
    EXPECT_EQ(shown, order);
    // Nothing the pane lists is left before the unlisted ones; each listed row is stored by index.
    const QVariantList now = stored(kMain);
    // Three entries have no row, namely the pinned notes, weather and alarms. The eleven rows, ten
    // built-in and one smart group, follow them, so row 0 is stored at index 3 and row 10 at index
    // 13.
    ASSERT_EQ(now.size(), 3 + 11);
    EXPECT_EQ(now[0].toMap(), pinned);
    EXPECT_EQ(now[1].toMap(), entry(QStringLiteral("KMTodayShowWeather"), true));
    EXPECT_EQ(now[2].toMap(), entry(QStringLiteral("KMTodayShowAlarms"), false));
    for (int row = 0; row < 11; ++row) {
        SCOPED_TRACE(row);
        const QVariantMap m = now[3 + row].toMap();
        EXPECT_EQ(m.value(Prefs::kIDKey).toString(), pane->sections[row]->key());
        EXPECT_EQ(m.value(Prefs::kSequenceKey).toLongLong(), row);
    }
    // The group was never ticked and had no entry before; the drop gives it one, switched off,
    // because it stores the position of every row.
    EXPECT_EQ(now.last().toMap(), entry(idOf(group), false, 10, Prefs::kSmartFilter));
    EXPECT_EQ(Prefs::PreferredSortOrderForKey(kMain).value(QStringLiteral("KMTodayShowOverdueTasks")), 4);

    // Shown again, the rows come back in the stored order.
    pane->viewWillAppear();
    QStringList again;
    for (const QString &r : rows())
        again << QString(r).remove(QStringLiteral(" [x]"));
    EXPECT_EQ(again, order);
}

TEST_F(FocusPaneTest, DropsThatAreRefusedWriteNothing)
{
    pane->viewWillAppear();
    // A readable archive of the right type whose section has no row in the pane, so what refuses
    // it is the lookup of its key.
    const FocusPrefsObject stranger(entry(QStringLiteral("KMTodayShowSomethingElse"), true, 2), QStringLiteral("Else"));
    std::unique_ptr<QMimeData> row2(pane->pasteboardWriterForRow(2));
    std::unique_ptr<QMimeData> other(stranger.pasteboardData());
    QMimeData text;
    text.setText(QStringLiteral("Show Notes"));
    QMimeData junk;
    junk.setData(FocusPrefsObject::kPasteboardType, QByteArray("not an archive"));
    using Op = FocusPreferencesPane::DropOperation;
    // Ten rows have eleven gaps, 0 to 10, so 11 is the first row number past the end. The two
    // cases with row 2 carry good data and fail on the target alone.
    struct Case {
        const char *name;
        const QMimeData *data;
        int row;
        Op op;
    } const cases[] = {
        {"on a row", row2.get(), 5, Op::On},
        {"past the end", row2.get(), 11, Op::Above},
        {"other data", &text, 5, Op::Above},
        {"unreadable archive", &junk, 5, Op::Above},
        {"a section not listed", other.get(), 5, Op::Above},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly, without drag events, so that the refusal comes from the pane itself and
        // not from an earlier step of the drag.
        EXPECT_FALSE(pane->tableViewAcceptDropRowDropOperation(c.data, c.row, c.op));
        EXPECT_TRUE(defaults()->valueForKey(kMain).isNull());
    }
    EXPECT_EQ(rows().mid(0, 10).join(QLatin1Char('|')).remove(QStringLiteral(" [x]")), kDefaultTitles.join(QLatin1Char('|')));
    // After the last row is a gap too.
    EXPECT_TRUE(pane->tableViewAcceptDropRowDropOperation(row2.get(), 10, Op::Above));
    // The same data that was refused above is taken at gap 10: row 2 moves to index 9, the last
    // place.
    EXPECT_EQ(pane->sections.last()->key(), QStringLiteral("KMTodayShowOverdueTasks"));
}

TEST_F(FocusPaneTest, SmartGroupsComingAndGoingWhileShown)
{
    auto old = smartGroup(QStringLiteral("Old"));
    save();
    pane->viewWillAppear();
    ASSERT_EQ(pane->numberOfRowsInTableView(), 11);
    clickBox(QStringLiteral("Old"));
    // The group had no position of its own and took 9, the last one in use, when the rows were
    // made; the toggle stores that number.
    ASSERT_EQ(stored(kMain).last().toMap(), entry(idOf(old), true, 9, Prefs::kSmartFilter));

    // A new group: listed at the end, unchecked, and not stored.
    const QVariantList beforeNew = stored(kMain);
    auto fresh = smartGroup(QStringLiteral("Fresh"));
    save();
    // The pane hears of the group some time after the save, so the new row has to be waited for.
    waitFor([&] { return pane->numberOfRowsInTableView() == 12; });
    ASSERT_EQ(pane->numberOfRowsInTableView(), 12);
    // By title "Fresh" would come before "Old". A group that arrives while the pane is shown goes
    // to the end, and the rows already there keep their places.
    EXPECT_EQ(rows().last(), QStringLiteral("Fresh"));
    EXPECT_EQ(stored(kMain), beforeNew);
    clickBox(QStringLiteral("Fresh"));
    EXPECT_EQ(stored(kMain).last().toMap().value(Prefs::kIDKey).toString(), idOf(fresh));

    // A deleted group leaves the list; the next validation drops its dictionary, once.
    store()->managedObjectContext()->deleteObject(old.get());
    save();
    waitFor([&] { return pane->numberOfRowsInTableView() == 11; });
    EXPECT_EQ(rowOf(QStringLiteral("Old")), -1);
    clearRefreshes();
    Prefs::ValidateIncludedSmartFiltersForSyncKey(kMain);
    // One refresh for the run that dropped the entry. The list is not cleared before the second
    // run below, so an unchanged list there means that a run with nothing to drop writes nothing.
    EXPECT_EQ(refreshes(), QStringList{kMain});
    for (const QVariant &v : stored(kMain))
        EXPECT_NE(v.toMap().value(Prefs::kIDKey).toString(), idOf(old));
    Prefs::ValidateIncludedSmartFiltersForSyncKey(kMain);
    EXPECT_EQ(refreshes(), QStringList{kMain});

    // Hidden, the pane no longer follows the store.
    pane->viewWillDisappear();
    smartGroup(QStringLiteral("Later"));
    save();
    // Drained once more, so that an update still on its way would have reached the pane before the
    // count is checked.
    drainMainQueue();
    EXPECT_EQ(pane->numberOfRowsInTableView(), 11);
}

TEST_F(FocusPaneTest, SegmentChoosesTheSettingEdited)
{
    QVariantList today = stored(kToday);
    today.removeIf([](const QVariant &v) {
        const QString id = v.toMap().value(Prefs::kIDKey).toString();
        return id == QLatin1String("KMTodayShowWeather") || id == QLatin1String("KMTodayShowNotes");
    });
    // Notes are on and weather is off in this setting, the opposite of the defaults that kMain
    // still has, so the rows and the weather box show which of the two was loaded.
    today << entry(QStringLiteral("KMTodayShowNotes"), true, 0) << entry(QStringLiteral("KMTodayShowWeather"), false);
    defaults()->setObjectForKey(today, kToday);
    pane->viewWillAppear();
    // Segment 1 comes twice, so that going back to a setting is checked as well as leaving it.
    struct Case {
        int segment;
        QString key;
        bool notes, weather;
    } const cases[] = {{1, kToday, true, false}, {0, kMain, false, true}, {1, kToday, true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.segment);
        pane->segmentControl->setCurrentIndex(c.segment);
        EXPECT_EQ(pane->syncKey, c.key);
        // Notes stored at position 0 sorts with "Show Events" by title.
        const QStringList top = c.notes ? QStringList{QStringLiteral("Show Events [x]"), QStringLiteral("Show Notes [x]")}
                                        : QStringList{QStringLiteral("Show Events [x]"), QStringLiteral("Due Tasks [x]")};
        EXPECT_EQ(rows().mid(0, 2), top);
        EXPECT_EQ(pane->weatherButton->isChecked(), c.weather);
    }
    // The loop ends on segment 1, so the clicks below belong to kToday.
    const QVariantList mainBefore = stored(kMain);
    clickBox(QStringLiteral("Starred Tasks"));
    EXPECT_EQ(stored(kToday).last().toMap().value(Prefs::kIDKey).toString(), QStringLiteral("KMTodayShowStarredTasks"));
    pane->weatherButton->click();
    EXPECT_EQ(stored(kToday).last().toMap(), entry(QStringLiteral("KMTodayShowWeather"), true, Prefs::kUnsequenced));
    EXPECT_EQ(stored(kMain), mainBefore);
    // Stricter than the comparison above, which would also hold if the defaults had been written
    // out unchanged.
    EXPECT_TRUE(defaults()->valueForKey(kMain).isNull());
}

} // namespace focus_pane_test
