// Peak memory of a large calendar-file import: generated .ics files of 100,000 VEVENTs each (title,
// place, notes, every fifth with an alarm, every tenth weekly), imported and saved into a fresh store
// by a child process that prints its peak resident size (getrusage). One file is 100k items; ten
// files in one process are 1M items (a file is refused above 64 MB of text). Figures: the peak of
// 100k against the goal of 150 MB, and the peak of 1M against the peak of 100k of the same run.
// Options: --items-per-file=N and --files=N change the sizes (the figures keep their names).
#include "BenchChildFields.h"
#include "BenchStoreHome.h"
#include "model/IPickCalendarForCalendarItem.h"
#include "model/KMCalCalendarItemCommonMethods.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/FetchRequest.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

constexpr double kGoalMB = 150.0;

long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Answers the default event calendar, as a user who clicks Import.
class DefaultCalendarChooser : public km::model::IPickCalendarForCalendarItem {
public:
    void runModal(bool, const Completion &completion) override
    {
        completion(KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(KMCalCalendarStore::defaultCalendarStore()));
    }
};

bool writeFile(const QString &path, int first, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//import//EN\r\n");
    QByteArray e;
    for (int n = first; n < first + count; ++n) {
        const int day = 1 + n % 28, month = 1 + (n / 28) % 12, hour = 8 + n % 10;
        e = "BEGIN:VEVENT\r\nUID:bench-" + QByteArray::number(n) + "@example.org\r\nDTSTAMP:20240101T000000Z\r\n";
        e += QStringLiteral("DTSTART:2024%1%2T%3%4000Z\r\nDTEND:2024%1%2T%5%4000Z\r\n")
                 .arg(month, 2, 10, QLatin1Char('0'))
                 .arg(day, 2, 10, QLatin1Char('0'))
                 .arg(hour, 2, 10, QLatin1Char('0'))
                 .arg((n % 4) * 15, 2, 10, QLatin1Char('0'))
                 .arg(hour + 1, 2, 10, QLatin1Char('0'))
                 .toLatin1();
        e += "SUMMARY:Meeting " + QByteArray::number(n) + " about the quarterly figures\r\n";
        e += "LOCATION:Room " + QByteArray::number(n % 40) + "\r\n";
        e += "DESCRIPTION:Agenda item " + QByteArray::number(n) + "\\nBring the notes.\r\n";
        if (n % 10 == 0)
            e += "RRULE:FREQ=WEEKLY;COUNT=10\r\n";
        if (n % 5 == 0)
            e += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n";
        e += "END:VEVENT\r\n";
        f.write(e);
    }
    f.write("END:VCALENDAR\r\n");
    return f.error() == QFile::NoError;
}

// The child: imports each file as the status menu's "Import Calendar File…" does (without its
// alerts), then prints the events stored and its peak.
int importChild(const QStringList &paths)
{
    DefaultCalendarChooser chooser;
    km::model::IPickCalendarForCalendarItem::setRegistered(&chooser);
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || !store->managedObjectContext())
        return 2;
    const long before = peakKB();
    for (const QString &path : paths) {
        const KMCalCalendarItemCommonMethods::ICSFileImportResult r =
            KMCalCalendarItemCommonMethods::importICSFileSavingInBatches(path);
        if (r.error) {
            std::fprintf(stderr, "import of %s failed: %s\n", qPrintable(path), qPrintable(r.error.toString()));
            return 3;
        }
    }
    const qint64 events = store->managedObjectContext()->count(km::ostore::FetchRequest(QStringLiteral("KMCalEvent")));
    km::model::IPickCalendarForCalendarItem::setRegistered(nullptr);
    std::printf("events=%lld open_kb=%ld peak_kb=%ld\n", static_cast<long long>(events), before, peakKB());
    return 0;
}

struct ChildRun {
    long peakKB = 0;
    qint64 events = 0;
};

ChildRun runChild(const QStringList &paths)
{
    const auto fields = km::bench::childFields(QStringList{QStringLiteral("--import-child")} + paths);
    ChildRun run;
    run.peakKB = long(fields.value("peak_kb"));
    run.events = fields.value("events");
    return run;
}

int g_perFile = 100000, g_files = 10;

void BM_ImportPeakRss(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int f = 0; f < g_files; ++f) {
        paths << dir.filePath(QStringLiteral("import-%1.ics").arg(f));
        if (!writeFile(paths.last(), f * g_perFile, g_perFile)) {
            state.SkipWithError("cannot write the calendar files");
            return;
        }
    }
    ChildRun one, all;
    for (auto _ : state) {
        one = runChild(paths.mid(0, 1));
        all = runChild(paths);
    }
    if (one.events < g_perFile || all.events < qint64(g_perFile) * g_files) {
        state.SkipWithError("the import stored fewer events than the files hold");
        return;
    }
    const double oneMB = double(one.peakKB) / 1024.0, allMB = double(all.peakKB) / 1024.0;
    state.counters["peak_100k_MB"] = oneMB;
    state.counters["peak_1M_MB"] = allMB;
    km::bench::figures()["store_import_peak_rss_100k"] = {oneMB / kGoalMB, 1.0};
    km::bench::figures()["store_import_peak_rss_1m_vs_100k"] = {allMB / oneMB, 1.3};
}
BENCHMARK(BM_ImportPeakRss)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--import-child") == 0) {
        QStringList paths;
        for (int i = 2; i < argc; ++i)
            paths << QString::fromLocal8Bit(argv[i]);
        QTemporaryDir home;
        km::bench::useTemporaryHome(home);
        int one = 1;
        QCoreApplication app(one, argv);
        return importChild(paths);
    }
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--items-per-file=", 17) == 0)
            g_perFile = std::atoi(argv[i] + 17);
        else if (std::strncmp(argv[i], "--files=", 8) == 0)
            g_files = std::atoi(argv[i] + 8);
        else
            rest.push_back(argv[i]);
    }
    return km::bench::runInTemporaryHome(int(rest.size()), rest.data());
}
