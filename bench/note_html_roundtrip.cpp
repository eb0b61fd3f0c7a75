// 1,000 notes of about 5 kB of stored HTML (check boxes, pictures, lists, styled text) read into
// rich text and written back to the stored form, against Qt's own QTextDocument::setHtml of the
// same display HTML plus toHtml, in the same run. The figure is the median ratio of paired runs.
#include "BenchStoreHome.h"
#include "notes/KMCalNoteAttributedNotes.h"
#include "notes/NSAttributedStringLarvickHTML.h"
#include "notes/NSMutableStringLarvickHTML.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

using km::bench::Clock;
using km::bench::seconds;

// Upper goal for the time of our round trip divided by Qt's: at 2.0, a pass that takes Qt 1 s may
// take ours 2 s.
constexpr double kGoal = 2.0;
constexpr int kNotes = 1000;

// The two lists run in parallel: entry i of both is the same note, before and after conversion.
// The directory holds the picture the notes name and is deleted with the fixture, so it has to
// outlive every pass.
struct Fixture {
    QTemporaryDir base;
    QStringList stored, display;
};

Fixture &fixture()
{
    static Fixture f = [] {
        Fixture x;
        QImage picture(40, 30, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        picture.save(x.base.filePath(QStringLiteral("pic.png")), "PNG");
        for (int n = 0; n < kNotes; ++n) {
            QString html;
            int line = 0;
            // The size is tested before a line is added, so a note ends with the first line that
            // brings it to 5,000 characters or more, and no tag is cut.
            while (html.size() < 5000) {
                switch (line++ % 5) {
                case 0:
                    html += QStringLiteral("<p style=\"white-space:pre-wrap; margin-top:0px; margin-bottom:0px\">"
                                           "<en-todo />Buy <span style=\"font-weight:700\">milk</span> %1</p>\n")
                                .arg(n);
                    break;
                case 1:
                    // The switch has already incremented the counter, so the items are numbered 2,
                    // 7, 12 and so on, not from 1.
                    html += QStringLiteral("<p style=\"white-space:pre-wrap; margin-top:0px; margin-bottom:0px; "
                                           "margin-left:36px; text-indent:-36px\">\t%1.\tlist item with some words</p>\n")
                                .arg(line);
                    break;
                case 2:
                    html += QStringLiteral("<p style=\"white-space:pre-wrap; margin-top:0px; margin-bottom:0px\">See "
                                           "<img src=\"pic.png\"> and <a href=\"https://example.org/%1\">a link</a></p>\n")
                                .arg(n);
                    break;
                case 3:
                    html += QStringLiteral("<p style=\"white-space:pre-wrap; margin-top:0px; margin-bottom:0px\">"
                                           "<en-todo checked=\"true\" /><span style=\"font-style:italic; color:#ff0000\">"
                                           "done</span> and plain text that runs on for a while</p>\n");
                    break;
                default:
                    html += QStringLiteral("<hr/>\n");
                    break;
                }
            }
            x.stored << html;
            // The conversion rewrites its argument in place, so it gets a copy and the stored form
            // stays as our side needs it.
            QString display = html;
            convertHTMLForAttributedStringWithBasePath(display, x.base.path());
            x.display << display;
        }
        return x;
    }();
    return f;
}

void BM_NoteHTMLRoundTrip(benchmark::State &state)
{
    // The first call builds all notes, before any clock starts.
    Fixture &f = fixture();
    km::bench::Pairs pairs;
    for (auto _ : state) {
        qsizetype size = 0;
        auto t0 = Clock::now();
        for (const QString &html : std::as_const(f.display)) {
            // Each document is destroyed inside the loop, so freeing it counts on this side as it
            // does on ours.
            QTextDocument doc;
            doc.setHtml(html);
            size += doc.toHtml().size();
        }
        const double floorTime = seconds(t0, Clock::now());
        t0 = Clock::now();
        for (const QString &html : std::as_const(f.stored)) {
            // This starts from the stored form, so turning it into rich text is timed here, while
            // Qt's side got its display HTML ready made.
            const std::unique_ptr<QTextDocument> doc = km::notehtml::attributedNotesForStoredHTML(html, f.base.path());
            size += htmlFragment(*doc).size();
        }
        const double oursTime = seconds(t0, Clock::now());
        // Using the summed sizes keeps the compiler from dropping work whose results are otherwise
        // unread.
        benchmark::DoNotOptimize(size);
        pairs.add(oursTime, floorTime);
        state.SetIterationTime(oursTime);
    }
    pairs.report(state, "note_html_roundtrip", kGoal);
}
// Manual time makes the reported time ours alone; wall time would include Qt's pass.
BENCHMARK(BM_NoteHTMLRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// QTextDocument needs fonts, and those need a QGuiApplication.
int main(int argc, char **argv) { return km::bench::runInTemporaryHome<QGuiApplication>(argc, argv); }
