// The exporters: CSV bytes and errors (read back by Python's csv module), the private temporary
// files, task CSV rows from snapshots, the text, RTF and RTFD files of notes (RTF read back by
// unrtf), and the task export sheet with its save dialog replaced.
#include "export/CSVExporter.h"
#include "export/KMDTaskExportViewController.h"
#include "export/NoteExporter.h"
#include "export/TaskCSVExporter.h"
#include "export/TextFileExporter.h"
#include "foundation/FileManagerExpanded.h"

#include "calendarviews/AlmanderIDPromiseProvider.h"
#include "intermediary/BXLocation.h"
#include "model/KMCalNote.h"
#include "notes/NoteRow.h"
#include "platform/objectstore/Context.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXRecurrenceRule.h"
#include "intermediary/BXTask.h"
#include "platform/base/MainQueue.h"
#include "richtext/LVAttachments.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/QtPrinters.h"
#include "support/StoreTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QThread>
#include <QUuid>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The documents folder follows each test's container.
const bool g_cacheResets = [] {
    // The initializer runs during static initialization, before gtest starts a case, so the reset
    // is registered by the time the first fixture needs it.
    km::test::registerCacheReset("almanderDocumentsDirectory", &km::files::resetDocumentsDirectoryCache);
    return true;
}();

// ctest runs the cases side by side: each process exports into a runtime folder of its own, so a
// case that counts the export folder's files sees only its own.
[[maybe_unused]] const bool kOwnRuntimeFolder = [] {
    // Static, because QTemporaryDir deletes its folder when destroyed: a plain local would be gone
    // when the lambda returns, leaving the variable pointing at a missing directory. This one
    // lives until the process exits.
    static QTemporaryDir folder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    return true;
}();

// What the completion of one export delivered. The counter tells a completion that never came (0)
// from one that came once (1) or more often, which the file and the error alone could not show.
struct Result {
    QUrl file;
    km::Error error;
    int calls = 0;
};

// Runs an export and waits for its completion.
Result exportFileOf(CalendarItemExporter &exporter)
{
    // Shared with the completion rather than captured by reference: if the wait below gives up, a
    // late completion still writes into live memory instead of a stack frame that has gone.
    auto result = std::make_shared<Result>();
    exporter.exportFile([result](const QUrl &file, const km::Error &error) {
        result->file = file;
        result->error = error;
        ++result->calls;
    });
    QElapsedTimer timer;
    timer.start();
    // This wait runs no event loop, so the completion has to come from another thread or from
    // inside exportFile itself. After 60 seconds it gives up with calls still 0, which callers
    // comparing calls with 1 report as a failure.
    while (result->calls == 0 && timer.elapsed() < 60000)
        QThread::msleep(2);
    QThread::msleep(20); // a second call would show
    return *result;
}

// An unreadable file and an empty one both give an empty array, so a test that expects an empty
// file has to check separately that it exists.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Only the nine permission bits are kept, so a folder of mode 0700 compares as 0700 without its
// file type bits. A failed stat gives -1, which no expected mode equals.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QString runPython(const QString &script, const QByteArray &input)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    p.waitForStarted();
    p.write(input);
    // Ends the script's standard input. Without it sys.stdin.read() would keep waiting for more
    // and the process would not finish.
    p.closeWriteChannel();
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Each case goes through both exportData and exportFile, and the two must give the same bytes.
TEST(CSVExporterTest, Bytes)
{
    // The expected bytes pin the format. A field with text is quoted and its inner quotes doubled,
    // so a"b becomes "a""b", while an empty field is left bare between delimiters. The ending
    // follows the last row too, and the unknown ending writes nothing, so the rows 1 and 2 run
    // together as "1""2".
    const struct {
        const char *name;
        QList<QStringList> rows;
        // Without a value no header line is written, so the output starts with the first row.
        std::optional<QStringList> headers;
        QString delimiter;
        LineEnding ending;
        QByteArray bytes;
    } cases[] = {
        {"defaults", {{"x", "", "y"}}, std::nullopt, ",", LineEnding::carriageReturnLineFeed, "\"x\",,\"y\"\r\n"},
        {"quotes doubled", {{"a\"b"}}, std::nullopt, ",", LineEnding::carriageReturnLineFeed, "\"a\"\"b\"\r\n"},
        {"delimiter and line break inside", {{"a,b", "c\r\nd"}}, QStringList{"h1", "h2"}, ",", LineEnding::carriageReturnLineFeed,
         "\"h1\",\"h2\"\r\n\"a,b\",\"c\r\nd\"\r\n"},
        {"unknown ending", {{"1"}, {"2"}}, std::nullopt, ",", LineEnding::unknown, "\"1\"\"2\""},
        {"semicolon", {{"1", "2"}}, std::nullopt, ";", LineEnding::newLine, "\"1\";\"2\"\n"},
        {"tab", {{"1", "2"}}, std::nullopt, "\t", LineEnding::carriageReturn, "\"1\"\t\"2\"\r"},
        {"beyond ASCII", {{QString::fromUtf8("é€😀")}}, std::nullopt, ",", LineEnding::carriageReturnLineFeed,
         "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSVExporter exporter(c.rows, c.headers);
        exporter.fieldDelimiter = c.delimiter;
        exporter.lineEnding = c.ending;
        km::Error error;
        // A failed export becomes the text ERROR, which no case expects, so it shows up as a
        // mismatch instead of an access to an empty optional.
        EXPECT_EQ(exporter.exportData(&error).value_or("ERROR"), c.bytes);
        const Result r = exportFileOf(exporter);
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(contents(r.file.toLocalFile()), c.bytes);
    }
    // Python's csv module reads the fields back.
    CSVExporter exporter({{"a,b", "say \"hi\"", "", "two\nlines"}}, QStringList{"1", "2", "3", "4"});
    // With newline='' StringIO leaves line ends alone and the csv reader decides which belong to a
    // field. The line feed inside the quoted "two\nlines" therefore stays in its field, and two
    // rows are printed, not three. repr makes empty fields and line feeds visible.
    const QString seen = runPython(QStringLiteral("import csv,sys,io\nfor r in csv.reader(io.StringIO(sys.stdin.read(), newline='')): print(repr(r))"),
                                   *exporter.exportData(nullptr));
    EXPECT_EQ(seen, QStringLiteral("['1', '2', '3', '4']\n['a,b', 'say \"hi\"', '', 'two\\nlines']\n"));
    EXPECT_EQ(lineEndingFromRawValue(QStringLiteral("\r\n")), LineEnding::carriageReturnLineFeed);
    EXPECT_EQ(lineEndingFromRawValue(QString(QLatin1String(""))), LineEnding::unknown);
    // The characters have to match in order: the reversed pair is no known ending and gives no
    // value, which differs from the unknown ending.
    EXPECT_EQ(lineEndingFromRawValue(QStringLiteral("\n\r")), std::nullopt);
}

// Each bad input is tried through exportData and then exportFile; both must report the same code,
// and exportFile must still call its completion exactly once.
TEST(CSVExporterTest, Errors)
{
    using E = CSVExportErrors;
    // The inputs differ in where they break: one header over two fields, a second row with one
    // field where two are due, and a high surrogate without its partner, which has no UTF-8 form.
    const struct {
        const char *name;
        QList<QStringList> rows;
        std::optional<QStringList> headers;
        E code;
    } cases[] = {
        {"no rows", {}, QStringList{"h"}, E::emptyData},
        {"header count", {{"a", "b"}, {"c", "d"}}, QStringList{"h"}, E::headerCountMismatch},
        {"row count", {{"a", "b"}, {"c"}}, QStringList{"h1", "h2"}, E::fieldCountInconsistent},
        {"lone surrogate", {{QString(QChar(0xD800))}}, std::nullopt, E::stringEncodingError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CSVExporter exporter(c.rows, c.headers);
        km::Error error;
        EXPECT_FALSE(exporter.exportData(&error));
        // The domain is spelled out here, while the file export below is checked against the
        // constant, so the two checks together also pin the constant's text.
        EXPECT_TRUE(error.is(QStringLiteral("Almander_Helper.CSVExportErrors"), int(c.code)));
        EXPECT_TRUE(error.userInfo().isEmpty());
        // The folder still holds files from earlier exports in this process, so the names are
        // listed before and after and only the difference counts.
        const QStringList before = QDir(privateExportFolder()).entryList(QDir::Files);
        const Result r = exportFileOf(exporter);
        EXPECT_EQ(r.calls, 1);
        // The completion gets no file on failure, even in the case below where a partial file
        // stays on disk.
        EXPECT_TRUE(r.file.isEmpty());
        EXPECT_TRUE(r.error.is(km::exporting::kCSVExportErrorsDomain, int(c.code)));
        const QStringList after = QDir(privateExportFolder()).entryList(QDir::Files);
        // Having no rows is noticed before a file is created. An inconsistent row is noticed only
        // when its turn comes, after the header and the row a,b have been written.
        if (c.code == E::emptyData) {
            EXPECT_EQ(before, after); // no file
        } else if (c.code == E::fieldCountInconsistent) {
            // The partial file keeps the header and the rows before the bad one.
            QStringList added = after;
            for (const QString &f : before)
                added.removeAll(f);
            // Stops the test here if the count is wrong, since first() on an empty list is
            // invalid.
            ASSERT_EQ(added.size(), 1);
            EXPECT_EQ(contents(QDir(privateExportFolder()).filePath(added.first())), QByteArray("\"h1\",\"h2\"\r\n\"a\",\"b\"\r\n"));
        }
    }
}

TEST(CSVExporterTest, TemporaryFilesArePrivateAndNew)
{
    // Two requests with the same extension must not share a path; otherwise one export could
    // overwrite another.
    const QUrl a = temporaryExportFileURL(QStringLiteral("csv")), b = temporaryExportFileURL(QStringLiteral("csv"));
    EXPECT_NE(a, b);
    const QString name = QFileInfo(a.toLocalFile()).fileName();
    // The name is an uppercase UUID without braces, followed by the extension. The anchors rule
    // out anything before or after it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.csv$"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_EQ(modeOf(privateExportFolder()), 0700);
    CSVExporter exporter({{"x"}});
    // Running one exporter twice gives two files, so the file from the first run is not replaced
    // by the second.
    const Result first = exportFileOf(exporter), second = exportFileOf(exporter);
    EXPECT_NE(first.file, second.file);
    EXPECT_EQ(modeOf(first.file.toLocalFile()), 0600);
}

class TaskCSVTest : public km::test::ParisStoreTest {
protected:
    // Each task gets a fresh UUID as its identifier, so rows that refer to a parent by identifier
    // cannot match the wrong task.
    static std::shared_ptr<BXTask> task(const QString &title)
    {
        auto t = std::make_shared<BXTask>();
        t->setAlmanderID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()));
        t->setTitle(title);
        return t;
    }
    // Columns count from 1 here, so column 14 is index 13. value() gives an empty string beyond
    // the end of the row, which would let a check for an empty column pass on a short row; the row
    // size is therefore asserted first.
    static QString column(const QStringList &row, int n) { return row.value(n - 1); }
};

TEST_F(TaskCSVTest, RowsAndColumns)
{
    auto parent = task(QStringLiteral("Parent")), a = task(QStringLiteral("A")), b = task(QStringLiteral("B")),
         a1 = task(QStringLiteral("A1"));
    // The tree is Parent with A and B, and A1 below A. Both directions of each link are set by
    // hand.
    a->setSubTasks({a1});
    a1->setParentTask(a);
    parent->setSubTasks({a, b});
    a->setParentTask(parent);
    b->setParentTask(parent);
    // Given the parent and also one of its subtasks: that one appears twice.
    const TaskCSVExporter exporter({parent, b}, true);
    QStringList order;
    for (const auto &t : exporter.itemsToExport())
        order << t->title();
    // The given tasks come first, in their order, then the descendants depth first: A1 follows A
    // directly and precedes B. The first B is the one passed in, the last is the one found below
    // Parent.
    EXPECT_EQ(order, (QStringList{"Parent", "B", "A", "A1", "B"}));
    EXPECT_EQ(exporter.fieldCount(), 22);
    ASSERT_TRUE(exporter.headers);
    EXPECT_EQ(exporter.headers->size(), 22);
    // This index counts from 0, so it names column 14 of the rows checked below.
    EXPECT_EQ(exporter.headers->value(13), QStringLiteral("KMCalTask:percentComplete"));
    // Row 3 is A1 in the order above, and its second column holds the identifier of its parent A.
    EXPECT_EQ(column(exporter.dataToExport()[3], 2), TaskCSVExporter::taskIdentifierText(*a));

    auto full = task(QStringLiteral("Full"));
    QList<std::shared_ptr<BXLocation>> places;
    // Three places are set, but the row has room for two: Office street is in column 9 and column
    // 10 is empty, so Gym is left out.
    for (const char *name : {"Home", "Office", "Gym"}) {
        auto l = std::make_shared<BXLocation>();
        l->setTitle(QString::fromLatin1(name));
        l->setLocationDescription(QString::fromLatin1(name) + QStringLiteral(" street"));
        places << l;
    }
    full->setHasLocation(true);
    full->setLocations(places);
    // The value counts seconds from 2001-01-01 UTC. Adding 978307200 gives the Unix time
    // 1778337000, which is the moment expected in column 11.
    full->setEndDate(km::Date(800029800)); // 2026-05-09 14:30:00 UTC
    full->setPriority(5);
    full->setFCPriority(KMCalFCPriority(QStringLiteral("A"), 1));
    full->setPercentComplete(100);
    full->setFlagged(true);
    full->setType(1);
    const ISO8601DateFormatter iso;
    // The middle argument changes how columns read. With 1, priority 5 reads High and a task
    // without a project reads Inbox; with 0, the letter and number priority reads A1 and column 17
    // stays empty.
    QStringList row = TaskCSVExporter::taskRow(*full, 1, iso);
    ASSERT_EQ(row.size(), 22);
    EXPECT_EQ(column(row, 3), QStringLiteral("Checklist"));
    EXPECT_EQ(column(row, 6), QStringLiteral("Home"));
    EXPECT_EQ(column(row, 9), QStringLiteral("Office street"));
    EXPECT_EQ(column(row, 10), QString());
    EXPECT_EQ(column(row, 11), QStringLiteral("2026-05-09T14:30:00Z"));
    EXPECT_EQ(column(row, 13), QStringLiteral("High"));
    EXPECT_EQ(column(row, 14), QStringLiteral("100.0"));
    EXPECT_EQ(column(row, 16), QStringLiteral("1"));
    EXPECT_EQ(column(row, 17), QStringLiteral("Inbox"));
    EXPECT_EQ(column(row, 19), QString());
    EXPECT_EQ(column(row, 20), QString());
    row = TaskCSVExporter::taskRow(*full, 0, iso);
    EXPECT_EQ(column(row, 13), QStringLiteral("A1"));
    EXPECT_EQ(column(row, 17), QString());
    // The two zeros are treated differently: priority 0 leaves its column empty, while 0 percent
    // is still written as 0.0.
    full->setPriority(0);
    full->setPercentComplete(0);
    row = TaskCSVExporter::taskRow(*full, 2, iso);
    EXPECT_EQ(column(row, 13), QString());
    EXPECT_EQ(column(row, 14), QStringLiteral("0.0"));
    auto project = std::make_shared<BXProject>();
    project->setTitle(QStringLiteral("Garden"));
    // The same task now has a project, whose title takes the place of Inbox.
    full->setProject(project);
    EXPECT_EQ(column(TaskCSVExporter::taskRow(*full, 1, iso), 17), QStringLiteral("Garden"));
    // No tasks: every export reports emptyData.
    TaskCSVExporter empty({}, true);
    km::Error error;
    EXPECT_FALSE(empty.exportData(&error));
    EXPECT_TRUE(error.is(km::exporting::kCSVExportErrorsDomain, 0));
}

class NoteExportTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->setObjectForKey(QStringLiteral(""), QStringLiteral("KMNoteEditorFontFamily"));
    }
    void TearDown() override
    {
        // The registered exporter is set through a static call and so outlasts the fixture.
        // Clearing it here keeps it from the next test even when an assertion ends a test early.
        INoteFileExporter::setRegistered(nullptr);
        StoreTest::TearDown();
    }
    // The flag alone marks the text as HTML; the helper does not look at the markup.
    static std::shared_ptr<BXNote> note(const QString &text, bool html)
    {
        auto n = std::make_shared<BXNote>();
        n->setAlmanderID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()));
        n->setNotes(text);
        n->setHasHTMLNotes(html);
        return n;
    }
    // Returns the marker text when unrtf cannot be started. Callers compare with it and skip their
    // check, so the tests also pass on a machine without the tool.
    static QString unrtf(const QString &path)
    {
        QProcess p;
        p.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), path});
        if (!p.waitForStarted())
            return QStringLiteral("(no unrtf)");
        p.waitForFinished();
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        // unrtf's text output starts with comment lines.
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(QLatin1String("###")); }),
                    lines.end());
        return lines.join(QLatin1Char('\n')).trimmed();
    }
};

// The chosen format follows the content: plain text gives txt, HTML without images gives rtf, and
// HTML with an image gives rtfd, which is a folder.
TEST_F(NoteExportTest, TheNoteChoosesItsExporter)
{
    const QString folder = almanderDocumentsDirectory();
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("pic.png"))));

    NoteExporter plain(note(QString::fromUtf8("plain é text"), false));
    EXPECT_EQ(plain.fileExtension(), QStringLiteral("txt"));
    Result r = exportFileOf(plain);
    EXPECT_EQ(contents(r.file.toLocalFile()), QByteArray("plain \xC3\xA9 text"));
    EXPECT_EQ(modeOf(r.file.toLocalFile()), 0600);
    NoteExporter empty(note(QString(), false));
    r = exportFileOf(empty);
    // An empty note still produces a file. Existence and size are checked separately because
    // contents() returns the same for an empty and a missing file.
    EXPECT_TRUE(QFileInfo(r.file.toLocalFile()).isFile());
    EXPECT_EQ(QFileInfo(r.file.toLocalFile()).size(), 0);

    NoteExporter rich(note(QStringLiteral("<p>Hello <b>bold</b> <en-todo checked=\"true\" />done</p>"), true));
    EXPECT_EQ(rich.fileExtension(), QStringLiteral("rtf"));
    ASSERT_TRUE(rich.exportData(nullptr));
    r = exportFileOf(rich);
    const QByteArray rtf = contents(r.file.toLocalFile());
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    const QString read = unrtf(r.file.toLocalFile());
    if (read != QStringLiteral("(no unrtf)")) {
        EXPECT_TRUE(read.contains(QStringLiteral("Hello bold"))) << read.toStdString();
    }

    // One image lies in the documents folder, and the other path leads out of it.
    NoteExporter package(note(QStringLiteral("<p>See <img src=\"pic.png\"> <img src=\"../outside.png\"> end</p>"), true));
    EXPECT_EQ(package.fileExtension(), QStringLiteral("rtfd"));
    km::Error error;
    // A package is a folder and has no single run of bytes, so exportData fails with code 1
    // although exportFile succeeds for the same note.
    EXPECT_FALSE(package.exportData(&error));
    EXPECT_TRUE(error.is(QStringLiteral("Almander_Helper.TextFileExportErrors"), 1));
    r = exportFileOf(package);
    const QString dir = r.file.toLocalFile();
    ASSERT_TRUE(QFileInfo(dir).isDir()) << r.error.toString().toStdString();
    EXPECT_TRUE(dir.endsWith(QLatin1String(".rtfd")));
    EXPECT_EQ(modeOf(dir), 0700);
    EXPECT_EQ(modeOf(QDir(dir).filePath(QStringLiteral("TXT.rtf"))), 0600);
    // The path leading out of the documents folder adds nothing to the package. The sort is case
    // sensitive, so the capital T comes before the small p.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("TXT.rtf"), QStringLiteral("pic.png")}));
    // The image is copied byte for byte, not encoded again.
    EXPECT_EQ(contents(QDir(dir).filePath(QStringLiteral("pic.png"))), contents(QDir(folder).filePath(QStringLiteral("pic.png"))));
    // The text refers to the picture by its bare name, which resolves inside the package because
    // the file lies beside it.
    EXPECT_TRUE(contents(QDir(dir).filePath(QStringLiteral("TXT.rtf"))).contains("{\\NeXTGraphic pic.png"));
    const QString packaged = unrtf(QDir(dir).filePath(QStringLiteral("TXT.rtf")));
    if (packaged != QStringLiteral("(no unrtf)")) {
        EXPECT_TRUE(packaged.contains(QStringLiteral("See"))) << packaged.toStdString();
    }
    // The expected name is "-.-ab.png", as mid(1) drops the first dot of the literal. Separators
    // turn into hyphens, the line break disappears, and neither a leading dot nor ".." is left
    // that could lead out of the package.
    EXPECT_EQ(RTFDExporter::packageFileName(QStringLiteral("../../a\nb.png")), QStringLiteral(".-.-ab.png").mid(1));
    // The input is 304 bytes long. The limit is measured in UTF-8 bytes, as file systems count
    // names, not in characters.
    EXPECT_LE(RTFDExporter::packageFileName(QString(300, QLatin1Char('x')) + QStringLiteral(".png")).toUtf8().size(), 200);
}

// Dragged out of a list with the exporters registered: an HTML note with an attachment record
// lands as "<title>.rtfd", a plain one as "<title>.txt".
TEST_F(NoteExportTest, DraggedNotesLandAsTheirKindOfFile)
{
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The name has to equal both the image source in the note and the path in the attachment
    // record below, which is how the three belong together.
    ASSERT_TRUE(picture.save(QDir(almanderDocumentsDirectory()).filePath(QStringLiteral("-LV-1.png"))));
    ExportServices::registerServices();
    km::ostore::Context *ctx = store()->managedObjectContext();
    auto rich = ctx->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    rich->setTitle(QStringLiteral("Trip"));
    rich->setNotes(QStringLiteral("<p>Map <img src=\"-LV-1.png\"></p>"));
    auto record = ctx->insert(QStringLiteral("KMCalAttachmentInfo"));
    record->setValue(u"relationshipPath", QStringLiteral("-LV-1.png"));
    rich->addToMany(u"attachments", record.get());
    auto plain = ctx->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
    plain->setTitle(QStringLiteral("List"));
    plain->setNotes(QStringLiteral("eggs"));
    ASSERT_TRUE(store()->saveChanges().isNull());
    // The caller owns the provider that filePromiseProvider returns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<AlmanderIDPromiseProvider> richDrag(NoteRow(*rich).filePromiseProvider());
    std::unique_ptr<AlmanderIDPromiseProvider> plainDrag(NoteRow(*plain).filePromiseProvider());
    ASSERT_TRUE(richDrag && plainDrag);
    EXPECT_EQ(richDrag->fileType(), NoteRow::kRTFDType);
    // The files are read right after this call without any waiting, so urls() has to have written
    // them by the time it returns. value(0) gives an empty URL if there is none, which fails the
    // name check instead of crashing.
    const QString package = richDrag->urls().value(0).toLocalFile();
    EXPECT_EQ(QFileInfo(package).fileName(), QStringLiteral("Trip.rtfd"));
    // The hyphen sorts before the letter T, so the attachment comes first here.
    EXPECT_EQ(QDir(package).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("-LV-1.png"), QStringLiteral("TXT.rtf")}));
    const QString text = plainDrag->urls().value(0).toLocalFile();
    EXPECT_EQ(QFileInfo(text).fileName(), QStringLiteral("List.txt"));
    EXPECT_EQ(contents(text), QByteArray("eggs"));
    INoteFileExporter::setRegistered(nullptr);
}

// Keeps every report in order. A null error is recorded as well, so the length of the list shows
// that an export has ended, whatever its outcome.
class RecordingDelegate : public KMDTaskExportDelegate {
public:
    void KMDTaskExporterDidFinishExportingWithError(KMDTaskExportViewController *, const km::Error &error) override
    {
        errors << error;
    }
    QList<km::Error> errors;
};

class TaskExportSheetTest : public km::test::ParisStoreTest {
protected:
    void TearDown() override
    {
        // The panel is set through a static call and its callback captures the fixture, so it must
        // be removed before the fixture is destroyed or it would hold a dangling pointer.
        KMDTaskExportViewController::setSavePanel(nullptr);
        ParisStoreTest::TearDown();
    }
    void choose(const QString &path)
    {
        // Stands in for the dialog and answers at once. An empty path means the user cancelled.
        // The path is captured by value because choose has returned long before the panel is
        // shown.
        KMDTaskExportViewController::setSavePanel([this, path](QWidget *window, const QString &proposed, auto done) {
            shownWithWindow << (window != nullptr);
            proposedNames << proposed;
            done(path);
        });
    }
    void finish(KMDTaskExportViewController &sheet, const QList<std::shared_ptr<BXTask>> &tasks)
    {
        // The delegate is reused for several exports in one test, so the end of this one is seen
        // as growth over the earlier count.
        const int before = int(delegate.errors.size());
        sheet.setDelegate(&delegate);
        sheet.exportTasks(tasks);
        QElapsedTimer timer;
        timer.start();
        while (delegate.errors.size() == before && timer.elapsed() < 60000) {
            // The test blocks the main thread, so work handed back to it runs only when this loop
            // runs it: first the queued main queue hops, then Qt's own events.
            km::MainQueue::runPendingHops();
            QCoreApplication::processEvents();
            QThread::msleep(2);
        }
    }
    RecordingDelegate delegate;
    QList<bool> shownWithWindow;
    QStringList proposedNames;
    QTemporaryDir target;
};

// One sheet goes through all outcomes in turn, so each step also shows that the previous one left
// it usable.
TEST_F(TaskExportSheetTest, Outcomes)
{
    auto t = std::make_shared<BXTask>();
    t->setAlmanderID(AlmanderID::AlmanderIDFromUUID(QUuid::createUuid()));
    t->setTitle(QStringLiteral("Report"));
    QWidget window;
    KMDTaskExportViewController sheet(&window);
    sheet.setDefaultTitle(QStringLiteral("Tasks.csv"));
    ASSERT_TRUE(sheet.progressBar());

    choose(QString()); // cancelled
    finish(sheet, {t});
    ASSERT_EQ(delegate.errors.size(), 1);
    // Cancelling counts as a normal end: the delegate is told, but with a null error.
    EXPECT_TRUE(delegate.errors.last().isNull());
    EXPECT_EQ(proposedNames.last(), QStringLiteral("Tasks.csv"));
    EXPECT_TRUE(shownWithWindow.last());

    const QString chosen = target.filePath(QStringLiteral("out.csv"));
    choose(chosen);
    finish(sheet, {}); // no tasks
    // Having nothing to export has its own code, -100, while the failed write further down gives
    // -1. Nothing is created at the chosen path.
    EXPECT_TRUE(delegate.errors.last().is(KMDTaskExportViewController::kErrorDomain, -100));
    EXPECT_EQ(delegate.errors.last().localizedDescription(), QStringLiteral("Error exporting file"));
    EXPECT_FALSE(QFileInfo::exists(chosen));

    QFile old(chosen);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    finish(sheet, {t}); // replaces the file there
    EXPECT_TRUE(delegate.errors.last().isNull()) << delegate.errors.last().toString().toStdString();
    EXPECT_TRUE(contents(chosen).contains("\"Report\""));
    // Qt shows a progress bar as busy while its minimum and maximum are both 0, so a maximum of 1
    // means the animation has ended.
    EXPECT_EQ(sheet.progressBar()->maximum(), 1); // stopped

    // No folder can be created under /proc, not even by root, so this write fails whatever rights
    // the test runs with.
    choose(QStringLiteral("/proc/no-such-folder/out.csv"));
    finish(sheet, {t});
    EXPECT_TRUE(delegate.errors.last().is(KMDTaskExportViewController::kErrorDomain, -1));

    // Without a window the panel is still shown, with a null parent, and the export completes as
    // usual.
    KMDTaskExportViewController windowless;
    choose(target.filePath(QStringLiteral("second.csv")));
    finish(windowless, {t});
    EXPECT_FALSE(shownWithWindow.last());
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("second.csv"))));
}

} // namespace
