// The helper program on a real X server (Xvfb) with a stand-in status area host, over a database
// with today's items: activating the item opens the Today popover with the day's list drawn, and
// a change the stand-in main application saves and announces redraws that list.
#include "XvfbDisplay.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "peers/FakeMainApp.h"
#include "peers/FakeTrayHost.h"
#include "peers/PeerProcess.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStore.h"
#include "support/SpawnPeer.h"
#include "support/StoreTest.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace today_popover_end_to_end_test {

using km::test::waitUntil;

constexpr int kWaitMs = 90000; // the sanitizer builds start slowly
// Below the popover's detach button, month header and mini month: the day's list.
constexpr int kListTop = 200;

// The Today popover (the mapped utility window) read by the Debian python-xlib: its size, the
// digest of its list area's pixels and how many colours that area holds; {} when none is mapped.
const char kCapturePopover[] = R"(
import hashlib, json, sys
from Xlib import X, display
d = display.Display()
net_type = d.intern_atom('_NET_WM_WINDOW_TYPE')
utility = d.intern_atom('_NET_WM_WINDOW_TYPE_UTILITY')
top = int(sys.argv[1])
out = {}
for w in d.screen().root.query_tree().children:
    if w.get_attributes().map_state != X.IsViewable:
        continue
    t = w.get_full_property(net_type, X.AnyPropertyType)
    if not t or utility not in t.value:
        continue
    g = w.get_geometry()
    data = w.get_image(0, top, g.width, g.height - top, X.ZPixmap, 0xffffffff).data
    out = {'width': g.width, 'height': g.height, 'digest': hashlib.sha1(data).hexdigest(),
           'colours': len(set(data[i:i + 4] for i in range(0, len(data), 4)))}
    break
print(json.dumps(out))
)";

class TodayPopoverEndToEndTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (!km::test::XvfbDisplay::installed())
            GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
        ASSERT_TRUE(QFileInfo(QString::fromLatin1(km::test::systemPython())).isExecutable());
        QString why;
        ASSERT_TRUE(x.start(&why)) << why.toStdString();
        const km::test::PeerResult first = capture();
        ASSERT_TRUE(first.finished && first.status == 0) << "the capture needs python3-xlib: " << first.err.toStdString();
    }
    void TearDown() override
    {
        x.stop();
        StoreTest::TearDown();
    }

    // Today's event and task, saved; the store is closed again for the helper.
    QString writeFixtureDay()
    {
        auto *ctx = store()->managedObjectContext();
        auto calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Home"));
        const QDateTime noon(QDate::currentDate(), QTime(12, 0));
        auto event = ctx->insertAs<KMCalEvent>(QStringLiteral("KMCalEvent"));
        event->setTitle(QStringLiteral("Team lunch"));
        event->setToOne(u"calendar", calendar.get());
        event->setStartTime(km::Date::fromQDateTime(noon).seconds());
        event->setEndTime(km::Date::fromQDateTime(noon.addSecs(3600)).seconds());
        event->setToOne(u"rootItem", event.get());
        auto task = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        task->setTitle(QStringLiteral("Send the invoice"));
        task->setToOne(u"calendar", calendar.get());
        task->setDueDateIncludesTime(true);
        task->setDueTime(km::Date::fromQDateTime(noon.addSecs(4 * 3600)).seconds());
        EXPECT_TRUE(store()->saveChanges().isNull());
        const QString uri = event->objectID().uriString();
        KMCalCalendarStore::closePersistentStore();
        return uri;
    }

    km::test::PeerResult capture() const
    {
        return x.runPython(QString::fromLatin1(kCapturePopover), {QString::number(kListTop)});
    }
    QJsonObject popover() const { return QJsonDocument::fromJson(capture().out).object(); }
    // The popover's list once two captures in a row agree (loads and fades have ended).
    QJsonObject settledPopover() const
    {
        QJsonObject last;
        waitUntil([&] {
            const QJsonObject now = popover();
            const bool same = !now.isEmpty() && now == last;
            last = now;
            return same;
        }, kWaitMs);
        return last;
    }

    km::test::XvfbDisplay x;
};

TEST_F(TodayPopoverEndToEndTest, ActivateShowsTheDayAndAChangeFromTheMainApplicationRedrawsIt)
{
    const QString eventURI = writeFixtureDay();
    km::test::FakeTrayHost host;
    ASSERT_TRUE(host.start()) << "the status area name is owned already";
    km::test::PeerProcess helper;
    ASSERT_TRUE(helper.start(QStringLiteral(ALMANDER_HELPER_EXE), {}, x.helperEnvironment(containerDir())));
    ASSERT_TRUE(waitUntil([&] { return !host.items().isEmpty() || !helper.running(); }, kWaitMs))
        << "no status item registered: " << helper.errors().toStdString();
    ASSERT_FALSE(host.items().isEmpty()) << "the helper ended: " << helper.errors().toStdString();

    ASSERT_TRUE(host.activate(host.items().first()));
    ASSERT_TRUE(waitUntil([&] { return !popover().isEmpty(); }, kWaitMs)) << "no popover appeared";
    const QJsonObject shown = settledPopover();
    EXPECT_GE(shown[QStringLiteral("width")].toInt(), 380);
    EXPECT_GE(shown[QStringLiteral("height")].toInt(), 640);
    // Group titles and rows are drawn in the list (a blank list has one or two colours).
    EXPECT_GT(shown[QStringLiteral("colours")].toInt(), 8) << QJsonDocument(shown).toJson().toStdString();

    // The main application retitles the event, saves and sends its change dictionary.
    km::test::FakeMainApp main;
    ASSERT_TRUE(main.start(km::test::FakeMainApp::databaseOptions(KMCalCalendarStore::coreDataStoreURL())));
    const auto written = main.writeAndSend(QStringLiteral("KMCalEvent"), 0, {eventURI});
    ASSERT_EQ(written.error, QString());
    EXPECT_TRUE(waitUntil([&] {
        const QJsonObject now = popover();
        return !now.isEmpty() && now[QStringLiteral("digest")] != shown[QStringLiteral("digest")];
    }, kWaitMs)) << "the list was not redrawn after the change: " << helper.errors().right(3000).toStdString();

    EXPECT_EQ(helper.terminate(), 0) << helper.errors().toStdString();
}

} // namespace today_popover_end_to_end_test
