// The zone pop-up picker, the manual zone search and its list, on offscreen widgets: a temporary
// settings suite per test, Europe/Paris as the default zone, en_US, and a clock fixed in January.
#include "editors/ComboBoxTimeZoneDataSource.h"
#include "editors/ExpandedDatePicker.h"
#include "editors/KMDTimeZonePicker.h"
#include "editors/ManualTimeZonePicker.h"
#include "editors/TimeChooserController.h"
#include "editors/TimePaneControls.h"
#include "OnX.h"

#include "settings/KMDefaultKeys.h"
#include "settings/KMSettingsKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/LoggedLines.h"
#include "support/TestClock.h"
#include "support/TestContainer.h"
#include "support/TimeZonePin.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace time_zone_picker_test {

namespace {

// Exercises the zone pop-up, the search behind its Other item and the list of zones that search
// uses, first alone and then inside the event time pane. A fixture gives the tests temporary
// settings, a pinned default zone, a fixed clock and a delegate that records reported choices. The
// stored recents are shared state: selecting a zone adds to them, and pickers built later list
// them, so table rows empty or set them first. User choices are imitated by setting the combo box
// index and emitting its signal.
km::TimeZone zone(const char *name) { return *km::TimeZone::named(QString::fromLatin1(name)); }
double at(const char *zoneName, int y, int mo, int d, int h, int mi)
{
    return km::Date::fromQDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zoneName))).seconds();
}

// Every choice the picker reports: the zone's name, or "Local".
struct RecordingDelegate : KMDTimeZonePickerDelegate {
    // Kept in order of arrival. Tests clear it after their preparation, so that only the step
    // under examination is counted.
    QStringList calls;
    void didSelectWithTimeZone(const std::optional<km::TimeZone> &zone, TimeChooserZonePicker *) override
    {
        calls << (zone ? zone->name() : QStringLiteral("Local"));
    }
};

// The menu's titles, the separator as "---".
QStringList titles(const QComboBox &popup)
{
    // QComboBox marks a separator through the accessible description role and counts it as an
    // item. In a menu of one zone, the separator, Local, GMT and Other, Local is therefore at
    // index 2.
    QStringList out;
    for (int i = 0; i < popup.count(); ++i)
        out << (popup.itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")
                    ? QStringLiteral("---")
                    : popup.itemText(i));
    return out;
}

// Objects given to deleteLater() die only when their deferred delete event is delivered. The tests
// run outside an event loop, so they deliver these events themselves, here for all receivers.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QVariantList listOf(const QStringList &names) { return QVariantList(names.begin(), names.end()); }

// An entry's text in the list of every zone, which takes the abbreviations of the real present.
QString entryText(const char *alternateName, const char *zoneName)
{
    // The expected text is computed instead of written out because it changes with the season: New
    // York ends in EST in winter and EDT in summer, whatever the test clock says.
    return QString::fromLatin1(alternateName) + QLatin1Char('\t') +
           QTimeZone(zoneName).abbreviation(QDateTime::currentDateTimeUtc());
}

// Tests create their pickers as locals, which are destroyed before the fixture's pop-up and
// delegate. A picker therefore never outlives the objects it was handed.
class TimeZonePickerTest : public km::test::ContainerTest {
public:
    void SetUp() override
    {
        // The base set-up comes first and its tear-down last, so the shared defaults are reset and
        // filled while the temporary container exists.
        ContainerTest::SetUp();
        KMDefaultKeys::resetForTesting();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        pin.emplace(QStringLiteral("Europe/Paris"));
        clock.emplace(at("UTC", 2024, 1, 15, 12, 0));
        window.resize(420, 300);
        popup = new QComboBox(&window);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp.
        clock.reset();
        pin.reset();
        KMDefaultKeys::resetForTesting();
        ContainerTest::TearDown();
    }
    // Gives the raw stored value, so tests can see entries that recentlyUsedTimeZones() skips and
    // values that are not arrays.
    static QVariant storedRecents()
    {
        return KMDefaultKeys::sharedGroupDefaults()->objectForKey(QString::fromLatin1(KMKey::KMTimeZoneMRU));
    }
    // Writes the recents as the main application would: into the settings file, then reloaded.
    static void storeRecentsFromOutside(const QVariant &value)
    {
        auto *settings = KMDefaultKeys::sharedGroupDefaults();
        // ASSERT_TRUE needs a function that returns void. On failure it leaves only this helper;
        // the calling test carries on.
        ASSERT_TRUE(settings->sharedContainer().update(
            [&](QVariantMap &all) { all.insert(QString::fromLatin1(KMKey::KMTimeZoneMRU), value); }));
        settings->reloadSettings();
    }
    // The delegate is attached from the start here, so calls made during a test's preparation are
    // recorded too.
    std::unique_ptr<KMDTimeZonePicker> make(const QList<km::TimeZone> &include = {})
    {
        auto picker = std::make_unique<KMDTimeZonePicker>(popup, include);
        picker->setDelegate(&delegate);
        return picker;
    }
    // The user's choice of the item at a position.
    void choose(int index)
    {
        // QComboBox emits activated() only for a user's action, not for setCurrentIndex(). Both
        // steps are needed: the first moves the selection, the second tells the picker that a user
        // did it.
        popup->setCurrentIndex(index);
        emit popup->activated(index);
    }
    // The result is null if the search did not open. Otherwise it is usable until the search has
    // been closed and its deferred deletion delivered.
    ManualTimeZonePicker *openOther(KMDTimeZonePicker &picker)
    {
        choose(picker.otherPosition());
        return picker.manualTimeZonePicker();
    }
    // Searches by identifier, not by displayed text. The -1 for an unknown name equals the index
    // of a combo box without a selection, so results can be compared with currentIndex() directly.
    static int entryOf(const ManualTimeZonePicker &manual, const QString &name)
    {
        const QList<TimeZoneInfo> &all = manual.dataSource()->_allTimeZoneInfo();
        for (int i = 0; i < all.size(); ++i)
            if (all[i].timeZoneName == name)
                return i;
        return -1;
    }

    // Optional so that the pin and the clock can be created after the base set-up and dropped
    // before the base tear-down.
    std::optional<km::test::TimeZonePin> pin;
    std::optional<km::test::TestClock> clock;
    QWidget window;
    // Owned by the window as its child.
    QComboBox *popup = nullptr;
    RecordingDelegate delegate;
};

// ---- the menu ----

TEST_F(TimeZonePickerTest, MenuListsZonesThatReadAlikeOnceThenLocalGMTAndOther)
{
    const QString L = QStringLiteral("Local"), G = QStringLiteral("GMT"), O = QStringLiteral("Other…");
    const QString cet = QStringLiteral("Central European Time"), et = QStringLiteral("Eastern Time");
    // The zones in shown are those above the separator, in menu order. Paris and Berlin both read
    // Central European Time, so only the first of them gets an item; in the last row Berlin, a
    // recent, gives way to Paris from the include list.
    struct Row {
        const char *what;
        QList<km::TimeZone> include;
        QStringList recents;
        bool local;
        QStringList menu;
        QStringList shown;
    };
    const Row rows[] = {
        {"no zones", {}, {}, true, {L, G, O}, {}},
        {"no zones, Local hidden", {}, {}, false, {G, O}, {}},
        {"GMT only as its own item", {zone("GMT"), zone("Europe/Paris")}, {}, true, {cet, "---", L, G, O}, {"Europe/Paris"}},
        {"Paris and Berlin read alike", {zone("Europe/Paris"), zone("Europe/Berlin")}, {}, true, {cet, "---", L, G, O}, {"Europe/Paris"}},
        {"New York and Indianapolis read alike", {zone("America/New_York"), zone("America/Indiana/Indianapolis")}, {}, true,
         {et, "---", L, G, O}, {"America/New_York"}},
        {"London has no generic name", {zone("Europe/London")}, {}, true, {"Europe/London", "---", L, G, O}, {"Europe/London"}},
        {"include list, then recents oldest first", {zone("Europe/Paris")}, {"America/Los_Angeles", "Europe/Berlin", "America/New_York"},
         false, {cet, "Pacific Time", et, "---", G, O}, {"Europe/Paris", "America/Los_Angeles", "America/New_York"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        storeRecentsFromOutside(listOf(row.recents));
        auto picker = make(row.include);
        if (!row.local) {
            // Off while a zone is selected: nothing is inserted.
            picker->select(picker->GMT());
            picker->setShowLocalOption(false);
            delegate.calls.clear();
        }
        EXPECT_EQ(titles(*popup), row.menu);
        QStringList shown;
        for (const km::TimeZone &z : picker->shownTimeZones())
            shown << z.name();
        EXPECT_EQ(shown, row.shown);
        // indexOf() gives -1 for an absent title, so a hidden Local must report position -1. For
        // the menu of GMT and Other alone the three positions are -1, 0 and 1.
        EXPECT_EQ(picker->localPosition(), int(row.menu.indexOf(L)));
        EXPECT_EQ(picker->gmtPosition(), int(row.menu.indexOf(G)));
        EXPECT_EQ(picker->otherPosition(), int(row.menu.indexOf(O)));
        // Only the index is moved, without activated(). The picker must work out its zone from the
        // current item, and the delegate must stay silent.
        popup->setCurrentIndex(picker->gmtPosition());
        EXPECT_EQ(picker->selectedTimeZone(), picker->GMT());
        popup->setCurrentIndex(picker->otherPosition());
        // Other stands for no zone, so the answer is empty although an item is current.
        EXPECT_EQ(picker->selectedTimeZone(), std::nullopt);
        for (int i = 0; i < row.shown.size(); ++i) {
            popup->setCurrentIndex(i);
            EXPECT_EQ(picker->selectedTimeZone()->name(), row.shown[i]);
        }
        EXPECT_TRUE(delegate.calls.isEmpty());
    }
}

// ---- recently used zones ----

TEST_F(TimeZonePickerTest, RecentsKeepFiveOldestFirstNeverGMTAndLeaveForeignEntriesStored)
{
    // Six zones are selected with room for five, so Paris, the oldest, drops out and Kolkata ends
    // up last.
    auto picker = make();
    for (const char *name : {"Europe/Paris", "America/New_York", "Asia/Tokyo", "Australia/Sydney", "America/Los_Angeles",
                             "Asia/Kolkata"})
        picker->select(zone(name));
    const QVariantList five{"America/New_York", "Asia/Tokyo", "Australia/Sydney", "America/Los_Angeles", "Asia/Kolkata"};
    EXPECT_EQ(storedRecents(), QVariant(five));
    // A present one keeps its place; GMT is never stored.
    picker->select(zone("Asia/Tokyo"));
    picker->select(picker->GMT());
    EXPECT_EQ(storedRecents(), QVariant(five));
    EXPECT_EQ(picker->selectedTimeZone(), picker->GMT());

    // Entries that are no zone-database names (or fixed-offset ids), or no known zone, are skipped
    // and stay stored, and count among the five.
    storeRecentsFromOutside(QVariantList{"../../etc/passwd", "Nowhere/City", 7, "Asia/Tokyo", "UTC+05:30"});
    EXPECT_EQ(KMDTimeZonePicker::recentlyUsedTimeZones(), (QList<km::TimeZone>{zone("Asia/Tokyo"), zone("UTC+05:30")}));
    // The stored list already has five entries, so adding Paris pushes out the oldest, although it
    // names no zone. The number 7 keeps its place and its type.
    picker->addToRecentlyUsed(zone("Europe/Paris"));
    EXPECT_EQ(storedRecents(), QVariant(QVariantList{"Nowhere/City", 7, "Asia/Tokyo", "UTC+05:30", "Europe/Paris"}));

    // A value that is not an array reads as none and is replaced by an array at the next addition.
    storeRecentsFromOutside(QStringLiteral("Europe/Paris"));
    EXPECT_TRUE(KMDTimeZonePicker::recentlyUsedTimeZones().isEmpty());
    picker->addToRecentlyUsed(zone("Asia/Tokyo"));
    EXPECT_EQ(storedRecents(), QVariant(QVariantList{"Asia/Tokyo"}));
}

// ---- the delegate ----

TEST_F(TimeZonePickerTest, DelegateHearsOnlyTheUsersChoicesAndRebuildsAfterTheLocalItemChanges)
{
    using Step = std::function<void(TimeZonePickerTest &, KMDTimeZonePicker &)>;
    const auto nothing = [](TimeZonePickerTest &, KMDTimeZonePicker &) {};
    struct Row {
        const char *what;
        QList<km::TimeZone> include;
        // setUp runs before the delegate is attached and act after it, so only what act causes can
        // be reported.
        Step setUp, act;
        QStringList calls;
    };
    const Row rows[] = {
        {"user chooses a zone", {zone("America/New_York")}, nothing, [](auto &t, auto &) { t.choose(0); }, {"America/New_York"}},
        {"user chooses GMT", {}, nothing, [](auto &t, auto &p) { t.choose(p.gmtPosition()); }, {"GMT"}},
        {"user chooses Local", {zone("America/New_York")}, nothing, [](auto &t, auto &p) { t.choose(p.localPosition()); }, {"Local"}},
        {"select:", {}, nothing, [](auto &, auto &p) { p.select(zone("Asia/Tokyo")); }, {}},
        {"selectLocalOption", {zone("America/New_York")}, nothing, [](auto &, auto &p) { p.selectLocalOption(); }, {}},
        {"Cancel of the manual picker", {}, nothing, [](auto &t, auto &p) { t.openOther(p)->cancelButtonPressed(); }, {}},
        {"prepareToDismiss", {}, nothing, [](auto &t, auto &p) { t.openOther(p); p.prepareToDismiss(); }, {}},
        {"Local hidden while selected: the default zone is inserted and chosen", {zone("America/New_York")},
         [](auto &, auto &p) { p.selectLocalOption(); }, [](auto &, auto &p) { p.setShowLocalOption(false); }, {"Europe/Paris"}},
        {"Local hidden while selected, the default zone already first", {},
         [](auto &, auto &p) { p.selectLocalOption(); }, [](auto &, auto &p) { p.setShowLocalOption(false); }, {}},
        {"Local shown with the default zone selected", {zone("Europe/Paris")},
         [](auto &, auto &p) {
             p.select(zone("Europe/Paris"));
             p.setShowLocalOption(false);
         },
         [](auto &, auto &p) { p.setShowLocalOption(true); }, {"Local"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Zones selected in earlier rows would otherwise stay among the recents and appear in the
        // next row's menu.
        storeRecentsFromOutside(QVariantList());
        // Built without make(), which would attach the delegate before setUp has run.
        auto picker = std::make_unique<KMDTimeZonePicker>(popup, row.include);
        row.setUp(*this, *picker);
        // The delegate is not attached yet, so this drops the calls of the previous row.
        delegate.calls.clear();
        picker->setDelegate(&delegate);
        row.act(*this, *picker);
        EXPECT_EQ(delegate.calls, row.calls);
        // Matters for the rows that open the search: Cancel and prepareToDismiss() must both have
        // closed it by now.
        EXPECT_FALSE(picker->isManualTimePickerOpen());
    }
}

TEST_F(TimeZonePickerTest, SelectingLocalWhileHiddenWarnsAndChangesNothing)
{
    auto picker = make({zone("Europe/Berlin")});
    picker->select(zone("Europe/Berlin"));
    picker->setShowLocalOption(false);
    // Holds the log files and is removed with its content when the test ends.
    const QTemporaryDir logs;
    const QStringList lines = km::test::linesLoggedBy(logs.path(), QStringLiteral("picker"), [&] { picker->selectLocalOption(); });
    EXPECT_EQ(lines.filter(QStringLiteral("Attempt to select the Local option in a time zone picker while showLocalOption == false"))
                  .size(),
              1)
        << lines.join(QLatin1Char('\n')).toStdString();
    // The refused request leaves Berlin selected, neither moving to Local nor clearing the choice.
    EXPECT_EQ(picker->selectedTimeZone(), zone("Europe/Berlin"));
}

TEST_F(TimeZonePickerTest, AMenuBuiltBeforeAnotherPickerAddedARecentStillAnswersByItsOwnList)
{
    auto older = make();
    QComboBox otherPopup(&window);
    KMDTimeZonePicker other(&otherPopup, QList<km::TimeZone>{});
    other.select(zone("Asia/Tokyo"));
    ASSERT_EQ(other.shownTimeZones(), QList<km::TimeZone>{zone("Asia/Tokyo")});
    // The older menu is Local, GMT, Other, with GMT at 1. Counting from the current recents would
    // add Tokyo and a separator and put GMT at 3, which this menu does not have.
    choose(older->gmtPosition());
    EXPECT_EQ(delegate.calls, QStringList{"GMT"});
    EXPECT_NE(openOther(*older), nullptr);
    // Closes the search that the line above left open.
    older->prepareToDismiss();
}

// ---- the manual picker ----

TEST_F(TimeZonePickerTest, ManualPickerReportsItsEntryOrCancelsAndThePopUpFollows)
{
    enum class Finish { OkButton, ReturnKey, CancelButton, EscapeKey };
    // pick changes the search's combo box, finish names the way out of it, and chosen says whether
    // the pop-up must take over the entry or return to its former item.
    struct Row {
        const char *what;
        std::function<void(ManualTimeZonePicker &)> pick;
        Finish finish;
        bool chosen;
    };
    const auto entry = [](bool last) {
        // Index 0 and the count less one are the two ends of the list, where an index off by one
        // would show.
        return [last](ManualTimeZonePicker &m) { m.timeZoneComboBox()->setCurrentIndex(last ? m.dataSource()->numberOfItemsInComboBox() - 1 : 0); };
    };
    const auto type = [](const char *text) {
        return [text](ManualTimeZonePicker &m) {
            // Selecting everything makes the typed keys replace the preselected entry's text
            // instead of being added to it.
            m.timeZoneComboBox()->lineEdit()->selectAll();
            QTest::keyClicks(m.timeZoneComboBox()->lineEdit(), QString::fromUtf8(text));
        };
    };
    const Row rows[] = {
        {"first entry, OK", entry(false), Finish::OkButton, true},
        {"last entry, OK", entry(true), Finish::OkButton, true},
        {"typed 'new y', Return", type("new y"), Finish::ReturnKey, true},
        {"text that completes to nothing, OK", type("zzqx"), Finish::OkButton, false},
        {"an entry, Cancel", entry(false), Finish::CancelButton, false},
        {"an entry, Escape", entry(true), Finish::EscapeKey, false},
    };
    // Leaving without a choice must restore the former item, and Local is a different case from a
    // zone, so each row runs after both.
    for (const bool previousIsLocal : {false, true}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.what) + (previousIsLocal ? ", after Local" : ", after Paris"));
            storeRecentsFromOutside(QVariantList());
            auto picker = make({zone("America/New_York"), zone("Europe/Paris")});
            // The recents are empty, so the menu follows the include list: New York at 0, Paris at
            // 1, the separator at 2 and Local at 3.
            choose(previousIsLocal ? picker->localPosition() : 1);
            // The choice just made was itself reported; it must not count towards the result.
            delegate.calls.clear();

            ManualTimeZonePicker *manual = openOther(*picker);
            ASSERT_NE(manual, nullptr);
            EXPECT_TRUE(picker->isManualTimePickerOpen());
            EXPECT_EQ(popup->currentIndex(), picker->otherPosition());
            // The previous zone is preselected.
            EXPECT_EQ(manual->timeZoneComboBox()->currentIndex(), previousIsLocal ? -1 : entryOf(*manual, "Europe/Paris"));
            EXPECT_EQ(manual->windowToFrameTrack(), &window);
            row.pick(*manual);
            // Index and name are read before the search is finished, because its combo box is
            // deleted along with it.
            const int index = manual->timeZoneComboBox()->currentIndex();
            const QString name = index >= 0 ? manual->dataSource()->_allTimeZoneInfo()[index].timeZoneName : QString();
            // A QPointer turns null when its object is destroyed, which lets the checks below ask
            // whether the search still exists without touching freed memory.
            QPointer<ManualTimeZonePicker> alive(manual);
            QPointer<FrameTrackingWindow> overlay(manual->containingWindow());
            QLineEdit *line = manual->timeZoneComboBox()->lineEdit();
            switch (row.finish) {
            case Finish::OkButton: manual->okButton()->click(); break;
            case Finish::CancelButton: manual->cancelButton()->click(); break;
            case Finish::ReturnKey: QTest::keyClick(line, Qt::Key_Return); break;
            case Finish::EscapeKey: QTest::keyClick(line, Qt::Key_Escape); break;
            }
            EXPECT_FALSE(picker->isManualTimePickerOpen());
            // The overlay may be gone already or merely hidden; either will do.
            EXPECT_FALSE(overlay && overlay->isVisible());
            // Dropped once its handler has returned.
            EXPECT_TRUE(alive);
            // The click or key that closes the search is still being handled by the search's own
            // widgets, so its deletion is deferred and has to be delivered here.
            flushDeletes();
            EXPECT_FALSE(alive);
            if (row.chosen) {
                ASSERT_FALSE(name.isEmpty());
                EXPECT_EQ(delegate.calls, QStringList{name});
                EXPECT_EQ(picker->selectedTimeZone()->name(), name);
                EXPECT_TRUE(storedRecents().toList().contains(name));
            } else {
                EXPECT_TRUE(delegate.calls.isEmpty());
                // Without a choice the pop-up must not stay on Other but go back to the item it
                // was on before the search opened.
                EXPECT_EQ(picker->isLocalOptionSelected(), previousIsLocal);
                if (!previousIsLocal) {
                    EXPECT_EQ(picker->selectedTimeZone(), zone("Europe/Paris"));
                }
            }
        }
    }
}

TEST_F(TimeZonePickerTest, TypedNewYSelectsNewYorkWhichThePopUpListsFromThenOn)
{
    auto picker = make();
    ManualTimeZonePicker *manual = openOther(*picker);
    ASSERT_NE(manual, nullptr);
    QLineEdit *line = manual->timeZoneComboBox()->lineEdit();
    QTest::keyClicks(line, QStringLiteral("new y"));
    const QString newYork = entryText("New York - America", "America/New_York");
    EXPECT_EQ(line->text(), newYork);
    // Five characters were typed, so the selection begins at position 5 and covers the completed
    // rest, starting with "ork". The next key typed replaces it.
    EXPECT_EQ(line->selectedText(), newYork.mid(5));
    EXPECT_EQ(manual->timeZoneComboBox()->currentIndex(), entryOf(*manual, "America/New_York"));
    // Deleting the completion leaves the typed part in the entry's case, which names no entry.
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(line->text(), QStringLiteral("New Y"));
    EXPECT_EQ(manual->timeZoneComboBox()->currentIndex(), -1);
    // One more letter gives "New Yo", which completes to the full entry again, so Return has an
    // entry to confirm.
    QTest::keyClicks(line, QStringLiteral("o"));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(delegate.calls, QStringList{"America/New_York"});
    flushDeletes();
    // The menu started without zones. The selection made New York a recent, so its generic name
    // now stands first, followed by a separator.
    EXPECT_EQ(titles(*popup), (QStringList{"Eastern Time", "---", "Local", "GMT", "Other…"}));
    EXPECT_EQ(popup->currentIndex(), 0);
    // A new picker lists it too.
    QComboBox second(&window);
    // This picker has an empty include list and no link to the first one; it can know New York
    // only from the stored recents.
    KMDTimeZonePicker later(&second, QList<km::TimeZone>{});
    EXPECT_EQ(titles(second).first(), QStringLiteral("Eastern Time"));
}

TEST_F(TimeZonePickerTest, PreselectionIsByIdentifierAndAZoneMissingFromTheListSelectsNothing)
{
    // A fixed offset of 3600 seconds equals Paris time in January, yet it must not select Paris,
    // since only identifiers are compared.
    for (const auto &[preselect, found] : {std::pair{std::optional(zone("Europe/Paris")), true},
                                           std::pair{std::optional(km::TimeZone::forSecondsFromGMT(3600)), false},
                                           std::pair{std::optional<km::TimeZone>(), false}}) {
        ManualTimeZonePicker manual;
        manual.setTimeZoneToPreselect(preselect);
        ASSERT_NE(manual.view(), nullptr);
        const int index = manual.timeZoneComboBox()->currentIndex();
        // A zone not in the list and no zone at all both leave the box at -1, not at the first
        // entry.
        EXPECT_EQ(index, found ? entryOf(manual, "Europe/Paris") : -1);
    }
}

TEST_F(TimeZonePickerTest, OtherInAPopUpOutsideAnyWindowDoesNothing)
{
    // The combo box has no parent and so no editor window over which the search could open. The
    // activation must then end without a search and without a report.
    QComboBox loose;
    KMDTimeZonePicker picker(&loose, std::nullopt);
    picker.setDelegate(&delegate);
    loose.setCurrentIndex(picker.otherPosition());
    emit loose.activated(picker.otherPosition());
    EXPECT_FALSE(picker.isManualTimePickerOpen());
    EXPECT_TRUE(delegate.calls.isEmpty());
}

// ---- the list of every zone ----

TEST_F(TimeZonePickerTest, ZoneListCompletesTheStartOfNamesAndFindsCompletedTextsAgain)
{
    const ComboBoxTimeZoneDataSource list(false);
    const ComboBoxTimeZoneDataSource withNone(true);
    // Guards the loop over the entries further down, which would pass without checking anything if
    // the list were empty.
    ASSERT_GT(list.numberOfItemsInComboBox(), 300);
    // A typed text matches only from the start of an entry, whatever its case. "york" and "buenos"
    // occur inside names and so complete to nothing.
    struct Row {
        const char *typed;
        std::optional<QString> completion;
    };
    const QString newYork = entryText("New York - America", "America/New_York");
    for (const Row &row : {Row{"new y", newYork}, Row{"NEW Y", newYork},
                           Row{"argentina/buenos", entryText("Argentina/Buenos Aires - America", "America/Argentina/Buenos_Aires")},
                           Row{"york", std::nullopt}, Row{"buenos", std::nullopt}}) {
        SCOPED_TRACE(row.typed);
        const auto completed = list.comboBoxCompletedString(QString::fromLatin1(row.typed));
        EXPECT_EQ(completed, row.completion);
        if (completed) {
            // The way back from text to index must work for what the completion itself produced.
            const int index = list.comboBoxIndexOfItemWithStringValue(*completed);
            ASSERT_GE(index, 0);
            EXPECT_EQ(list.data(list.index(index)).toString(), *completed);
            // Unlike completion, this lookup is exact: the same text in lower case finds no entry.
            EXPECT_EQ(list.comboBoxIndexOfItemWithStringValue(completed->toLower()), -1);
        }
    }
    // Alternate names are for display and show no underscores, which is why "argentina/buenos"
    // followed by a space can match. The abbreviation ends the entry's text, so an empty one would
    // leave a bare tab.
    for (const TimeZoneInfo &info : list._allTimeZoneInfo()) {
        EXPECT_FALSE(info.alternateName.contains(QLatin1Char('_'))) << info.timeZoneName.toStdString();
        EXPECT_FALSE(info.abbreviation.isEmpty()) << info.timeZoneName.toStdString();
    }

    // The None entry comes first, without an abbreviation or a tab stop.
    EXPECT_EQ(withNone.numberOfItemsInComboBox(), list.numberOfItemsInComboBox() + 1);
    EXPECT_EQ(withNone._allTimeZoneInfo().first().timeZoneName, QStringLiteral("None"));
    QComboBox box;
    box.resize(300, 24);
    const TimeZoneDisplayString none = withNone.comboBoxObjectValueForItemAtIndex(&box, 0);
    EXPECT_EQ(none.text, QStringLiteral("None"));
    EXPECT_FALSE(none.rightTabStop);
    // The None entry moves the zones down by one, so index 1 here is index 0 of the plain list.
    const TimeZoneDisplayString first = withNone.comboBoxObjectValueForItemAtIndex(&box, 1);
    EXPECT_EQ(first.text, list.data(list.index(0)).toString());
    // The tab stop lies 35 short of the box's width of 300.
    EXPECT_EQ(first.rightTabStop, 265.0);
    // Beyond the list: nothing.
    EXPECT_TRUE(list.comboBoxObjectValueForItemAtIndex(&box, list.numberOfItemsInComboBox()).text.isEmpty());
    EXPECT_FALSE(list.data(list.index(list.numberOfItemsInComboBox())).isValid());
}

} // namespace

// ---- through the event time pane ----

namespace {

// Here the pickers are not built by the test. The pane creates them through the registered
// factories, and the tests reach them through the controller.
class TimePaneZonesTest : public TimeZonePickerTest {
protected:
    void SetUp() override
    {
        TimeZonePickerTest::SetUp();
        TimePaneControls::registerServices();
    }
    void TearDown() override
    {
        // The controller goes first, while the services it was built with are still registered.
        // The factories are static and would otherwise carry over into later tests of the same
        // process.
        chooser.reset();
        TimeChooserZonePicker::setFactory({});
        AlarmRowView::setFactory({});
        CustomRecurrenceEditor::setFactory({});
        TimeZonePickerTest::TearDown();
    }
    // Dates and zones are set before the two activation calls, so the pane becomes active with the
    // complete event. A second call replaces the controller, which ends the life of the reference
    // and pop-ups obtained from the first.
    TimeChooserController &open(const QDateTime &start, const QDateTime &end, const QString &startZone, const QString &endZone)
    {
        chooser = std::make_unique<TimeChooserController>();
        chooser->setStartDate(start);
        chooser->setEndDate(end);
        chooser->setStartDateTimeZone(startZone);
        chooser->setEndDateTimeZone(endZone);
        chooser->viewWillBecomeActive();
        chooser->viewBecameActive();
        return *chooser;
    }
    // Turns a wall clock time into its UTC instant: 9:00 in Paris on 20 May 2024 becomes 07:00
    // UTC.
    static QDateTime wall(const char *zoneName, int y, int mo, int d, int h, int mi)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone(zoneName)).toUTC();
    }
    std::unique_ptr<TimeChooserController> chooser;
};

TEST_F(TimePaneZonesTest, AnEventWithTwoZonesShowsSplitRowsWithoutLocal)
{
    auto &c = open(wall("Europe/Paris", 2024, 5, 20, 9, 0), wall("America/New_York", 2024, 5, 20, 10, 0),
                   QStringLiteral("Europe/Paris"), QStringLiteral("America/New_York"));
    // The option is 2 when start and end have their own zones, each with a row; the event without
    // zones further down has option 1.
    EXPECT_EQ(c.timeZonePickerOption(), 2);
    EXPECT_TRUE(c.startTimeZoneRowVisible());
    EXPECT_TRUE(c.endTimeZoneRowVisible());
    for (QComboBox *p : {c.startTimeZonePopup(), c.endTimeZonePopup()})
        EXPECT_FALSE(titles(*p).contains(QStringLiteral("Local")));
    EXPECT_EQ(c.startTimeZonePopup()->currentText(), QStringLiteral("Central European Time"));
    EXPECT_EQ(c.endTimeZonePopup()->currentText(), QStringLiteral("Eastern Time"));
}

TEST_F(TimePaneZonesTest, AZoneChosenInTheUnifiedPopUpKeepsTheWallClock)
{
    for (const int day : {15, 31}) { // a winter day, and the day Paris moves its clocks forward
        SCOPED_TRACE(day);
        const int month = day == 15 ? 1 : 3;
        // Stored before the pane is opened, because a menu lists the recents known when it was
        // built.
        storeRecentsFromOutside(QVariantList{"America/New_York"});
        auto &c = open(wall("Europe/Paris", 2024, month, day, 9, 0), wall("Europe/Paris", 2024, month, day, 10, 0),
                       QString(), QString());
        // With option 1 one pop-up, the end's, serves both dates, so the choice below must change
        // the start zone as well.
        ASSERT_EQ(c.timeZonePickerOption(), 1);
        QComboBox *popup = c.endTimeZonePopup();
        ASSERT_EQ(titles(*popup), (QStringList{"Eastern Time", "---", "Local", "GMT", "Other…"}));
        // Index 2 is Local, as the separator takes index 1.
        EXPECT_EQ(popup->currentIndex(), 2);
        popup->setCurrentIndex(0);
        emit popup->activated(0);
        EXPECT_EQ(c.startDateTimeZone(), QStringLiteral("America/New_York"));
        EXPECT_EQ(c.endDateTimeZone(), QStringLiteral("America/New_York"));
        // The instant moves so that the clock reading can stay. On 15 January 9:00 in Paris is
        // 08:00 UTC, and 9:00 in New York is 14:00 UTC.
        EXPECT_EQ(c.startDate(), wall("America/New_York", 2024, month, day, 9, 0));
        EXPECT_EQ(c.endDate(), wall("America/New_York", 2024, month, day, 10, 0));
        // Back to Local: the same wall clock in the default zone.
        popup->setCurrentIndex(2);
        emit popup->activated(2);
        // An empty zone name stands for Local.
        EXPECT_EQ(c.startDateTimeZone(), QString());
        EXPECT_EQ(c.startDate(), wall("Europe/Paris", 2024, month, day, 9, 0));
        EXPECT_EQ(c.endDate(), wall("Europe/Paris", 2024, month, day, 10, 0));
    }
}

TEST_F(TimePaneZonesTest, TheTimeCannotBeSavedWhileTheSearchIsOpenAndClosingTheEditorClosesIt)
{
    auto &c = open(wall("Europe/Paris", 2024, 5, 20, 9, 0), wall("Europe/Paris", 2024, 5, 20, 10, 0), QString(), QString());
    QComboBox *popup = c.endTimeZonePopup();
    const int other = popup->count() - 1;
    popup->setCurrentIndex(other);
    emit popup->activated(other);
    // The controller hands out the general picker type. The cast gives null if the factory made
    // another kind, which the next line catches.
    auto *picker = dynamic_cast<KMDTimeZonePicker *>(c.endTimeZonePicker());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isManualTimePickerOpen());
    // While the search is open the zone is undecided, so the pane must refuse to save.
    EXPECT_FALSE(c.canSaveCurrentTime());
    // Closing the editor counts as leaving the search without a choice: the pop-up returns to
    // Local, the zone stays empty and saving is possible again.
    c.parentEditorIsClosing();
    EXPECT_FALSE(picker->isManualTimePickerOpen());
    EXPECT_TRUE(c.canSaveCurrentTime());
    EXPECT_TRUE(picker->isLocalOptionSelected());
    EXPECT_EQ(c.startDateTimeZone(), QString());
}

// Keeps processing events until the condition holds or the time is up, 60 seconds by default. The
// condition is asked once more at the end, so success during the last round still counts.
bool waitUntil(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// On a real X server (run by EditorsUnderXvfb; skipped elsewhere).
TEST_F(TimePaneZonesTest, OnXOtherOpensTheSearchOverTheEditorWindowAndTypedNewYorkJoinsThePopUp)
{
    using namespace km::test::onx;
    if (!onX())
        GTEST_SKIP() << "runs on Xvfb through EditorsUnderXvfb";
    auto &c = open(wall("Europe/Paris", 2024, 5, 20, 9, 0), wall("Europe/Paris", 2024, 5, 20, 10, 0), QString(), QString());
    QWidget *pane = c.view();
    pane->setGeometry(100, 100, 420, pane->sizeHint().height());
    // Keys sent by xdotool go to the window that has the input focus, so the pane must be active
    // first.
    ASSERT_TRUE(activate(pane));
    QComboBox *popup = c.endTimeZonePopup();
    const int other = popup->count() - 1;
    popup->setCurrentIndex(other);
    emit popup->activated(other);
    auto *picker = dynamic_cast<KMDTimeZonePicker *>(c.endTimeZonePicker());
    ASSERT_TRUE(picker && picker->manualTimeZonePicker());
    FrameTrackingWindow *overlay = picker->manualTimeZonePicker()->containingWindow();
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(waitUntil([&] { return overlay->isVisible(); }));
    // Over the middle of the editor window, and moving with it.
    const QRect frame = pane->frameGeometry();
    // QRect::center() rounds to whole pixels, so a total difference of up to 2 is accepted.
    EXPECT_LE((QRect(overlay->mapToGlobal(QPoint()), overlay->size()).center() - frame.center()).manhattanLength(), 2);
    // Taken before the move. Afterwards the overlay must stand at the pane's new position plus
    // this same offset.
    const QPointF offset = overlay->trackingOffset();
    pane->move(240, 170);
    // The X server carries out a move asynchronously, so the new position has to arrive before the
    // overlay is compared with it.
    ASSERT_TRUE(waitUntil([&] { return pane->geometry().topLeft() == QPoint(240, 170); }));
    EXPECT_EQ(overlay->mapToGlobal(QPoint()), pane->mapToGlobal(QPoint()) + offset.toPoint());

    QLineEdit *line = picker->manualTimeZonePicker()->timeZoneComboBox()->lineEdit();
    // Typing before the line has the focus would send the letters elsewhere.
    ASSERT_TRUE(waitUntil([&] { return line->hasFocus(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("new y")}));
    // Return is sent only once the completed entry stands in the line, because a text that names
    // no entry would close the search without a choice.
    ASSERT_TRUE(waitUntil([&] { return line->text() == entryText("New York - America", "America/New_York"); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return !picker->isManualTimePickerOpen(); }));
    EXPECT_EQ(c.endDateTimeZone(), QStringLiteral("America/New_York"));
    EXPECT_EQ(popup->currentText(), QStringLiteral("Eastern Time"));
    EXPECT_EQ(titles(*popup).first(), QStringLiteral("Eastern Time"));
}

} // namespace

} // namespace time_zone_picker_test
