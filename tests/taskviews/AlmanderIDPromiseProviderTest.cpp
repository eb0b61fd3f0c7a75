// The drag data of a row: the identifier in the clipboard's form, and the .ics file written on
// request into the private drop folder under a safe name from a synced title, read back by libical.
#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "taskviews/TaskRow.h"

#include "app/BXMenuControllerPasteboard.h"
#include "model/KMCalTask.h"
#include "platform/objectstore/Context.h"
#include "support/StoreTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <memory>

namespace {

// Fixture for tests that need real rows. Its helper stores a task in the StoreTest store and wraps
// it in a row, so the provider under test is reached the way a view reaches it, through the row's
// filePromiseProvider.
class AlmanderIDPromiseProviderTest : public km::test::StoreTest {
protected:
    TaskRow::Ptr rowWithTitle(const QString &title)
    {
        auto *ctx = store()->managedObjectContext();
        km::ostore::ObjectRef<> calendar = ctx->insert(QStringLiteral("KMCalCalendar"));
        calendar->setValue(u"title", QStringLiteral("Home"));
        km::ostore::ObjectRef<KMCalTask> task = ctx->insertAs<KMCalTask>(QStringLiteral("KMCalTask"));
        task->setTitle(title);
        task->setToOne(u"calendar", calendar.get());
        // Saved before the row is built, so the row wraps a stored task. A failed save is only
        // recorded and the helper goes on, because the ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(store()->saveChanges().isNull());
        return TaskRow::taskRowWithTask(task.get());
    }
};

TEST_F(AlmanderIDPromiseProviderTest, PromisedFilesStayInTheDropFolderAndParse)
{
    const QString folder = AlmanderIDPromiseProvider::dropFolder();
    ASSERT_FALSE(folder.isEmpty());
    // The mask covers three bits: read by the group, and read and write by others. One of them set
    // makes the result nonzero and fails the check.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    // Each of these characters takes 3 bytes in UTF-8, so the title is 900 bytes long, far over
    // the 255 allowed for the file name below.
    const QString cjk = QString(300, QChar(0x65E5));
    // The emoji is a surrogate pair at UTF-16 positions 198 and 199, after 198 plain letters. A
    // cut after 199 units would leave half a character, which the U+FFFD check below is there to
    // catch.
    const QString emojiAtCut = QString(198, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("tail");
    for (const QString &title : {QStringLiteral("../../x"), QStringLiteral("a/b"), cjk, emojiAtCut}) {
        SCOPED_TRACE(title.left(20).toStdString());
        const TaskRow::Ptr row = rowWithTitle(title);
        const std::unique_ptr<QMimeData> data(row->filePromiseProvider());
        ASSERT_TRUE(data);
        EXPECT_EQ(BXMenuControllerPasteboard::identifiersFromMimeData(data.get()), QList<AlmanderID>{row->almanderID});
        // Asking for the URLs is what makes the file, so the checks on the file must come after
        // this call.
        const QList<QUrl> urls = data->urls();
        ASSERT_EQ(urls.size(), 1);
        const QFileInfo file(urls.first().toLocalFile());
        // The parent must be the drop folder itself: neither the dots of "../../x" nor the slash
        // of "a/b" may lead to another directory.
        EXPECT_EQ(file.absolutePath(), QDir(folder).absolutePath());
        EXPECT_FALSE(file.fileName().startsWith(u'.'));
        // Counted in UTF-8 bytes, not characters, since common file systems limit a name to 255
        // bytes.
        EXPECT_LE(file.fileName().toUtf8().size(), 255);
        EXPECT_FALSE(file.fileName().contains(QChar(0xFFFD)));
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        icalcomponent *parsed = icalparser_parse_string(text.constData());
        ASSERT_NE(parsed, nullptr);
        EXPECT_NE(icalcomponent_get_first_component(parsed, ICAL_VTODO_COMPONENT), nullptr);
        // The parser hands ownership of the component tree to the caller, so it is freed here.
        icalcomponent_free(parsed);
        // Asked again, the same file: nothing more is written.
        EXPECT_EQ(data->urls(), urls);
    }
    // Two drags of one title never replace each other's file.
    const TaskRow::Ptr row = rowWithTitle(QStringLiteral("Same"));
    // Both providers stay alive while their URLs are compared, so the names must differ between
    // two drags that exist at once.
    const std::unique_ptr<QMimeData> first(row->filePromiseProvider()), second(row->filePromiseProvider());
    EXPECT_NE(first->urls(), second->urls());
}

TEST_F(AlmanderIDPromiseProviderTest, FailedWriteOffersNoFile)
{
    // The writer callback returns an empty path, which stands for a write that failed.
    AlmanderIDPromiseProvider provider(QStringLiteral("text/calendar"),
                                       [](const AlmanderID &, const QString &) { return QString(); }, std::nullopt);
    // The format is still offered, because a promise is listed before its file is written. The
    // failure shows only when the data is asked for, as an empty list and empty bytes.
    EXPECT_TRUE(provider.formats().contains(AlmanderIDPromiseProvider::kUriListType));
    EXPECT_TRUE(provider.urls().isEmpty());
    EXPECT_TRUE(provider.data(AlmanderIDPromiseProvider::kUriListType).isEmpty());
}

} // namespace
