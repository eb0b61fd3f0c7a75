// The calendar selector over a store with two own accounts and a system calendar: group order
// with the system group last, separators and disabled headers, read-only calendars shown but not
// pickable, colour circles (black without a colour), the check mark, selection and picking.
#include "model/KMDataModel.h"
#include "editors/KMDCalendarSelector.h"

#include "model/KMCalCalendar.h"
#include "platform/objectstore/Context.h"
#include "settings/Color.h"
#include "support/LoggedLines.h"
#include "support/StoreTest.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <gtest/gtest.h>

namespace kmd_calendar_selector_test {

namespace {

using km::ostore::ObjectRef;

struct RecordingDelegate : CalendarSelectorDelegate {
    void calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *, const AlmanderID &id) override { picked << id; }
    QList<AlmanderID> picked;
};

class CalendarSelectorTest : public km::test::StoreTest {
protected:
    // The accounts' own classes: their types name the groups.
    void registerEntityClasses() override { KMDataModel::registerEntityClasses(); }
    void SetUp() override
    {
        StoreTest::SetUp();
        auto *ctx = store()->managedObjectContext();
        auto account = [&](const char *entity, const char *title) {
            ObjectRef<> a = ctx->insert(QString::fromLatin1(entity));
            a->setValue(u"title", QString::fromLatin1(title));
            return a;
        };
        auto calendar = [&](const char *title, ObjectRef<> owner, std::optional<km::Color> color, bool readOnly,
                            const char *entity = "KMCalCalendar") {
            ObjectRef<> c = ctx->insert(QString::fromLatin1(entity));
            c->setValue(u"title", QString::fromLatin1(title));
            if (color)
                c->setValue(u"color", QVariant::fromValue(*color));
            c->setValue(u"readOnly", readOnly);
            if (owner)
                c->setToMany(u"syncAccounts", {owner});
            return c;
        };
        ObjectRef<> work = account("KMSyncAccountGoogleCalendar", "Work"), home = account("KMSyncAccountCloud", "Home");
        office = calendar("Office", work, km::Color::calibratedRGB(0, 0, 1), false);
        holidays = calendar("Holidays", work, km::Color::calibratedRGB(1, 0, 0), true);
        system = calendar("Laptop", ObjectRef<>(), km::Color::calibratedRGB(0, 1, 0), false, "KMCalCalendarEK");
        ASSERT_TRUE(store()->saveChanges().isNull());
        // Saving gives a calendar a colour: the one without is a new one, not saved yet.
        family = calendar("Family", home, std::nullopt, false);
    }

    // One line per item: "-" for a separator, "[title]" for a header, else the title with
    // " off" when disabled and " *" when checked.
    static QStringList lines(const QMenu &menu)
    {
        QStringList out;
        for (const QAction *a : menu.actions()) {
            if (a->isSeparator()) {
                out << QStringLiteral("-");
            } else if (!a->data().isValid()) {
                out << QStringLiteral("[%1]%2").arg(a->text(), a->isEnabled() ? QStringLiteral(" on") : QString());
            } else {
                out << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" off")) +
                           (a->isChecked() ? QStringLiteral(" *") : QString());
            }
        }
        return out;
    }
    static QAction *item(const QMenu &menu, const QString &title)
    {
        for (QAction *a : menu.actions())
            if (a->text() == title && a->data().isValid())
                return a;
        return nullptr;
    }
    static QRgb circleCentre(const QAction *a)
    {
        return a->icon().pixmap(15, 15).toImage().pixelColor(7, 7).rgb();
    }
    static AlmanderID idOf(const ObjectRef<> &o) { return AlmanderID::AlmanderIDFromObject(o.get()); }

    ObjectRef<> office, holidays, family, system;
};

TEST_F(CalendarSelectorTest, GroupsInOrderWithTheSystemGroupLast)
{
    QMenu menu;
    KMDCalendarSelector selector(&menu, idOf(office));
    // Group titles are the accounts' titleWithAccountName: the type's short title and the title.
    EXPECT_EQ(lines(menu), (QStringList{QStringLiteral("[Almander Sync: Home]"), QStringLiteral("Family"), QStringLiteral("-"),
                                        QStringLiteral("[GCal: Work]"), QStringLiteral("Holidays off"), QStringLiteral("Office *"),
                                        QStringLiteral("-"), QStringLiteral("[- Calendars]"), QStringLiteral("Laptop")}));
    EXPECT_EQ(circleCentre(item(menu, QStringLiteral("Office"))), qRgb(0, 0, 255));
    EXPECT_EQ(circleCentre(item(menu, QStringLiteral("Holidays"))), qRgb(255, 0, 0));
    EXPECT_EQ(circleCentre(item(menu, QStringLiteral("Family"))), qRgb(0, 0, 0));
    EXPECT_EQ(selector.selectedMenuItem(), item(menu, QStringLiteral("Office")));
    EXPECT_FALSE(selector.isSelectedCalendarAnEKCalendar());
}

TEST_F(CalendarSelectorTest, SelectingPickingAndTheFallbacks)
{
    QMenu menu;
    std::unique_ptr<KMDCalendarSelector> made;
    const QStringList logged = km::test::linesLoggedBy(containerDir(), QStringLiteral("selector"), [&] {
        made = std::make_unique<KMDCalendarSelector>(&menu, AlmanderID());
    });
    KMDCalendarSelector &selector = *made;
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString &line) {
        return line.contains(QStringLiteral("<-[KMDCalendarSelector updateCalendarMenu]> couldn't find the calendar for this event!"));
    }));
    EXPECT_EQ(selector.selectedMenuItem(), nullptr);

    // The identifier at once, the check mark only at the next fill.
    selector.selectCalendarWithAlmanderID(idOf(system));
    EXPECT_EQ(selector.selectedMenuItem(), item(menu, QStringLiteral("Laptop")));
    EXPECT_FALSE(item(menu, QStringLiteral("Laptop"))->isChecked());
    selector.updateCalendarMenu();
    EXPECT_TRUE(item(menu, QStringLiteral("Laptop"))->isChecked());

    // Picking without a delegate stores the identifier; with one it is told.
    item(menu, QStringLiteral("Family"))->trigger();
    EXPECT_EQ(selector.selectedCalendarID(), idOf(family));
    RecordingDelegate delegate;
    selector.setDelegate(&delegate);
    item(menu, QStringLiteral("Office"))->trigger();
    EXPECT_EQ(delegate.picked, QList<AlmanderID>{idOf(office)});
    // A read-only calendar cannot be picked, but the first-calendar fallback takes whatever comes first.
    item(menu, QStringLiteral("Holidays"))->trigger();
    EXPECT_EQ(delegate.picked.size(), 1);
    selector.selectFirstAvailableCalendar();
    EXPECT_EQ(selector.selectedCalendarID(), idOf(family));
}

TEST_F(CalendarSelectorTest, ReadOnlyFirstCalendarIsTheFirstAvailableAndAnEmptyMenuChangesNothing)
{
    QMenu menu;
    const AlmanderID archive = idOf(holidays);
    KMDCalendarSelector::setGroupSourceForTesting([archive] {
        return QList<KMDCalendarSelector::Group>{
            {QStringLiteral("Only"), false, {{archive, QStringLiteral("Archive"), std::nullopt, true}}}};
    });
    KMDCalendarSelector selector(&menu, AlmanderID());
    selector.selectFirstAvailableCalendar();
    EXPECT_EQ(selector.selectedCalendarID(), archive);
    KMDCalendarSelector::setGroupSourceForTesting([] { return QList<KMDCalendarSelector::Group>{}; });
    selector.updateCalendarMenu();
    EXPECT_TRUE(menu.actions().isEmpty());
    selector.setSelectedCalendarID(AlmanderID());
    selector.selectFirstAvailableCalendar();
    EXPECT_TRUE(selector.selectedCalendarID().isNull());
    KMDCalendarSelector::setGroupSourceForTesting(nullptr);
}

} // namespace

} // namespace kmd_calendar_selector_test
