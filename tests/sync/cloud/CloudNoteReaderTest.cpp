// A note body from the service is stored as received and shown only through the note HTML reader,
// which loads nothing from the network: a picture on a loopback server is never asked for.
#include "CloudTestSupport.h"

#include "model/ItemContainers.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "notes/NoteServices.h"
#include "platform/base/MainThreadWait.h"
#include "store/KMCalCalendarStore.h"
#include "support/LoopbackHttpServer.h"

#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>

using namespace km::test;

namespace {

class CloudNoteReaderTest : public CloudTest {};

TEST_F(CloudNoteReaderTest, AFetchedNoteRendersWithoutAskingForItsPicture)
{
    LoopbackHttpServer pictures(LoopbackHttpServer::Plain, [](const HttpExchange &) {
        return HttpAnswer::text(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    });
    const QString address = pictures.url(QStringLiteral("/x")).toString();
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        auto *a = dynamic_cast<KMSyncAccount *>(s->objectWithID(account));
        ASSERT_TRUE(a);
        a->addDefaultNotesCalendar();
        ASSERT_FALSE(s->saveChanges());
    });
    const QString body = QStringLiteral("<p>look</p><img src=\"%1\"><p><img src=\"%1?b\" width=\"40\" height=\"40\"/></p>").arg(address);
    cloud->putRecord(QStringLiteral("notes"), QJsonObject{{"uid", "N-PIC"}, {"title", "With a picture"}, {"note", body}});

    const QVariantMap results = runType(SyncOperation::kFullTwoWay);
    ASSERT_FALSE(errorOf(results)) << errorOf(results).toString().toStdString();

    QString stored;
    store()->performBlockAndWait([&](KMCalCalendarStore *s) {
        const km::ostore::ObjectList found =
            ItemContainers::fetch(s, QStringLiteral("KMCalNote"), true, QStringLiteral("title == %@"), {QStringLiteral("With a picture")});
        ASSERT_EQ(found.size(), 1);
        stored = dynamic_cast<KMCalNote *>(found.first().get())->notes();
    });
    EXPECT_EQ(stored, body);

    // Read, laid out and painted, as the editors and the summary show it.
    const QTextDocumentFragment text = NoteHTMLReader::shared().attributedStringForHTML(stored);
    EXPECT_TRUE(text.toPlainText().contains(QLatin1String("look")));
    QTextDocument shown;
    QTextCursor(&shown).insertFragment(text);
    shown.setTextWidth(300);
    QImage canvas(300, 300, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        shown.drawContents(&painter);
    }
    // Time for a request that was wrongly started to arrive.
    km::MainThreadWait::until([] { return false; }, 0.3);
    EXPECT_TRUE(pictures.requests().isEmpty()) << pictures.requests().first().target.toStdString();
    EXPECT_EQ(pictures.connectionCount(), 0);
}

} // namespace
