// Notes dragged out of a list: the file name from the title, the promised type, and the file that
// a request for "text/uri-list" writes (plain text until a note exporter is registered).
#include "notes/INoteFileExporter.h"
#include "notes/NoteFileName.h"
#include "notes/NoteRow.h"

#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "intermediary/BXNote.h"
#include "model/KMCalNote.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/objectstore/Context.h"
#include "support/QtPrinters.h"
#include "support/StoreTest.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using km::ostore::ObjectRef;

namespace {

// Drags notes out of a list by asking a NoteRow for its promise provider and then the provider for
// its URLs, which is the step that writes the file. Tests look at the promised type, the file's
// name and its contents, with and without a registered exporter. RecordingExporter keeps the paths
// it is given and writes just the note's title, so a file's contents show that it was the writer.
// The fixture builds saved notes and takes the exporter's registration back after each test.
class RecordingExporter : public INoteFileExporter {
public:
    bool writeNoteToPath(const std::shared_ptr<BXNote> &note, const QString &path, km::Error *) override
    {
        paths << path;
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(note->title().toUtf8()) >= 0;
    }
    QStringList paths;
};

class NoteRowDragTest : public km::test::StoreTest {
protected:
    void TearDown() override
    {
        // The registered exporter is a local of the test body and already gone here, so the
        // pointer to it must not reach the next test.
        INoteFileExporter::setRegistered(nullptr);
        StoreTest::TearDown();
    }
    // Inserts and saves a note, by request with one attachment record, which is what decides
    // between the two rich types below.
    ObjectRef<KMCalNote> note(const QString &title, const QString &text, bool attachment = false)
    {
        km::ostore::Context *ctx = store()->managedObjectContext();
        ObjectRef<KMCalNote> n = ctx->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        n->setTitle(title);
        n->setNotes(text);
        if (attachment) {
            ObjectRef<> record = ctx->insert(QStringLiteral("KMCalAttachmentInfo"));
            record->setValue(u"relationshipPath", QStringLiteral("-LV-1.png"));
            n->addToMany(u"attachments", record.get());
        }
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(store()->saveChanges().isNull());
        return n;
    }
    static QString written(AlmanderIDPromiseProvider &provider)
    {
        // Asking for the URLs makes the provider write the file. Any count but one gives a null
        // path, which fails the checks on the name.
        const QList<QUrl> urls = provider.urls();
        return urls.size() == 1 ? urls.first().toLocalFile() : QString();
    }
    static QString contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(NoteRowDragTest, FileNamesAreOneSafeName)
{
    // Both kinds of slash become hyphens, leading dots go, and a double dot further in comes out
    // as one: ../../etc/passwd gives -.-etc-passwd. Control characters vanish without a
    // replacement, and a title of only dots and spaces falls back to the localized New Note.
    const struct {
        QString title, name;
    } cases[] = {
        {QStringLiteral("Shopping"), QStringLiteral("Shopping.txt")},
        {QStringLiteral("a/b\\c"), QStringLiteral("a-b-c.txt")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("-.-etc-passwd.txt")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden.txt")},
        {QStringLiteral("tab\there\nnul") + QChar(0) + QStringLiteral("x"), QStringLiteral("tabherenulx.txt")},
        {QString(), KMLocalizedString(QStringLiteral("New Note")) + QStringLiteral(".txt")},
        {QStringLiteral(" ... "), KMLocalizedString(QStringLiteral("New Note")) + QStringLiteral(".txt")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(km::notes::noteFileNameForTitle(c.title, QStringLiteral("txt")), c.name) << c.title.toStdString();
    // The limit counts UTF-8 bytes: 300 letters of two bytes make 600, so the title is cut while
    // the extension stays whole.
    const QString longName = km::notes::noteFileNameForTitle(QString(300, QChar(0x00E9)), QStringLiteral("rtfd"));
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(QLatin1String(".rtfd")));
    // Each emoji is two UTF-16 units and four UTF-8 bytes, 800 bytes in all. A cut inside a pair
    // would leave half a character, which does not survive the trip through UTF-8.
    const QString emoji = km::notes::noteFileNameForTitle(QString::fromUcs4(U"\U0001F600").repeated(200), QStringLiteral("txt"));
    EXPECT_EQ(QString::fromUtf8(emoji.toUtf8()), emoji); // no half of a pair
}

TEST_F(NoteRowDragTest, WithoutAnExporterNotesAreWrittenAsPlainText)
{
    // HTML with an attachment, the richest kind of note, still promises plain text while no
    // exporter is registered.
    const ObjectRef<KMCalNote> html = note(QStringLiteral("Plan"), QStringLiteral("<p>buy <b>milk</b><en-todo /></p>"), true);
    const NoteRow row(*html);
    std::unique_ptr<AlmanderIDPromiseProvider> provider(row.filePromiseProvider());
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->fileType(), NoteRow::kTextType);
    EXPECT_EQ(provider->almanderID(), row.almanderID);
    const QString path = written(*provider);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Plan.txt"));
    // The tags are gone, and the to-do leaves nothing in the text.
    EXPECT_EQ(contents(path), QStringLiteral("buy milk"));
    // A second drag of the same title picks a free name.
    std::unique_ptr<AlmanderIDPromiseProvider> again(row.filePromiseProvider());
    // The first Plan.txt still exists, so the second drag must not write over it.
    EXPECT_NE(written(*again), path);
}

TEST_F(NoteRowDragTest, WithAnExporterTheTypeFollowsTheNote)
{
    RecordingExporter exporter;
    INoteFileExporter::setRegistered(&exporter);
    // An attachment calls for RTFD, HTML without one for RTF, and text without markup stays plain
    // text.
    const struct {
        ObjectRef<KMCalNote> note;
        QString type, name;
    } cases[] = {
        {note(QStringLiteral("Rich"), QStringLiteral("<p>x</p>"), true), NoteRow::kRTFDType, QStringLiteral("Rich.rtfd")},
        {note(QStringLiteral("Styled"), QStringLiteral("<p>x</p>")), NoteRow::kRTFType, QStringLiteral("Styled.rtf")},
        {note(QStringLiteral("Plain"), QStringLiteral("just text")), NoteRow::kTextType, QStringLiteral("Plain.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const NoteRow row(*c.note);
        std::unique_ptr<AlmanderIDPromiseProvider> provider(row.filePromiseProvider());
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->fileType(), c.type);
        const QString path = written(*provider);
        EXPECT_EQ(QFileInfo(path).fileName(), c.name);
        // The exporter got the very path the provider returned, for the plain note too: once
        // registered, it writes that type as well.
        EXPECT_EQ(exporter.paths.last(), path);
        // The title is what RecordingExporter writes; the plain text route would have left the
        // note's text here.
        EXPECT_EQ(contents(path), c.note->title());
    }
    // A note gone from the store gives no provider.
    const ObjectRef<KMCalNote> gone = note(QStringLiteral("Gone"), QString());
    // The row is built while the note still exists and outlives it, so the provider request is
    // what has to notice the deletion.
    const NoteRow row(*gone);
    store()->managedObjectContext()->deleteObject(gone.get());
    ASSERT_TRUE(store()->saveChanges().isNull());
    EXPECT_EQ(row.filePromiseProvider(), nullptr);
}

} // namespace
