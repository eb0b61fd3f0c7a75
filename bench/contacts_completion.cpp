// Attendee completions for a two-letter prefix over 5,000 contact cards, in one file and in 5,000
// files. Floors, in the same run: warm (the parsed files kept), the folder listed, its files
// stat-ed and the kept cards looked up (names matched, the "name - address" texts made and
// sorted), goal <= 5; cold (the first read), the same bytes read, checked as UTF-8, their names
// and addresses parsed (folded lines joined) and looked up so, goal <= 3. The former floors (the
// listing and stats alone, the bytes read alone) are printed as "*_former_floor" figures, reported
// only. The figures are median ratios of paired runs.
#include "BenchStoreHome.h"
#include "invitations/AttendeeChooserController.h"
#include "platform/contacts/VCardFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUtf8StringView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

using km::bench::Clock;
using km::bench::seconds;

constexpr int kCards = 5000;
constexpr double kWarmGoal = 5.0, kColdGoal = 3.0;

QByteArray card(int i)
{
    static const char *const first[] = {"Anna", "Bo", "Cecilia", "Dan", "Erik", "Frida", "Gustav", "Hanna", "Ivan", "Jana"};
    static const char *const last[] = {"Berg", "Lund", "Strand", "Holm", "Andersson", "Nyman", "Ek", "Dahl", "Sand", "Falk"};
    const QByteArray name = QByteArray(first[i % 10]) + ' ' + last[(i / 10) % 10] + ' ' + QByteArray::number(i);
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-" + QByteArray::number(i) + "\r\nFN:" + name +
           "\r\nN:" + last[(i / 10) % 10] + ";" + first[i % 10] + ";;;\r\nEMAIL;TYPE=work:person" + QByteArray::number(i) +
           "@work.example\r\nEMAIL;TYPE=home:person" + QByteArray::number(i) +
           "@home.example\r\nTEL:+46 46 123 45 67\r\nADR;TYPE=home:;;Storgatan " + QByteArray::number(i % 90 + 1) +
           ";Lund;;22350;Sweden\r\nEND:VCARD\r\n";
}

struct Folders {
    QTemporaryDir oneFile, manyFiles;
    Folders()
    {
        QByteArray all;
        for (int i = 0; i < kCards; ++i) {
            all += card(i);
            QFile f(manyFiles.filePath(QStringLiteral("card%1.vcf").arg(i, 5, 10, QLatin1Char('0'))));
            f.open(QIODevice::WriteOnly);
            f.write(card(i));
        }
        QFile f(oneFile.filePath(QStringLiteral("all.vcf")));
        f.open(QIODevice::WriteOnly);
        f.write(all);
    }
};

Folders &folders()
{
    static Folders f;
    return f;
}

QString pathOf(int which) { return which == 0 ? folders().oneFile.path() : folders().manyFiles.path(); }

// The former floor of a warm request: the folder listed and every file stat-ed.
size_t listAndStat(const QString &path)
{
    const QDir dir(path);
    size_t bytes = 0;
    for (const QString &file : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
        struct stat st;
        if (::stat(QFile::encodeName(dir.filePath(file)).constData(), &st) == 0)
            bytes += size_t(st.st_size);
    }
    return bytes;
}

// The former floor of a cold request: the same bytes read.
size_t readAll(const QString &path)
{
    const QDir dir(path);
    size_t bytes = 0;
    for (const QString &file : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            bytes += size_t(f.readAll().size());
    }
    return bytes;
}

// What a completion needs of a card: its name, case-folded for matching, and its addresses.
struct FloorCard {
    QString name, folded;
    QStringList emails;
};

// Lower-cased; diacritics taken off only where the text is not ASCII.
QString foldedName(const QString &name)
{
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return name.toLower();
    QString out;
    for (const QChar c : name.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

bool sameName(QByteArrayView a, const char *b)
{
    return size_t(a.size()) == std::strlen(b) && qstrnicmp(a.data(), b, a.size()) == 0;
}

// One logical line: FN, EMAIL, BEGIN and END read, the rest passed over.
void floorLine(QByteArrayView line, std::vector<FloorCard> &cards, bool &open)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return;
    QByteArrayView name = line.first(colon);
    if (const qsizetype semicolon = name.indexOf(';'); semicolon >= 0)
        name = name.first(semicolon);
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    const QByteArrayView value = line.sliced(colon + 1);
    if (sameName(name, "BEGIN")) {
        cards.emplace_back();
        open = true;
    } else if (!open) {
        return;
    } else if (sameName(name, "END")) {
        open = false;
    } else if (sameName(name, "FN")) {
        cards.back().name = QString::fromUtf8(value).trimmed();
        cards.back().folded = foldedName(cards.back().name);
    } else if (sameName(name, "EMAIL")) {
        cards.back().emails.append(QString::fromUtf8(value).trimmed());
    }
}

// The cards of one file's bytes: physical lines split, folded lines joined.
void floorParse(const QByteArray &bytes, std::vector<FloorCard> &cards)
{
    if (!QUtf8StringView(bytes).isValidUtf8())
        return;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    QByteArray joined;
    QByteArrayView pending;
    bool open = false;
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl)
            nl = end;
        QByteArrayView line(p, nl - p);
        if (line.endsWith('\r'))
            line.chop(1);
        p = nl + 1;
        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            if (joined.isEmpty())
                joined = pending.toByteArray();
            joined += line.sliced(1);
            pending = joined;
            continue;
        }
        floorLine(pending, cards, open);
        joined.clear();
        pending = line;
    }
    floorLine(pending, cards, open);
    if (open)
        cards.pop_back();
}

// The completions of the kept cards: names holding the text, one "name - address" per address,
// in order.
QStringList floorLookup(const std::vector<FloorCard> &cards, const QString &text)
{
    const QString needle = foldedName(text);
    QStringList texts;
    for (const FloorCard &card : cards) {
        if (card.emails.isEmpty() || card.name.isEmpty() || !card.folded.contains(needle))
            continue;
        for (const QString &email : card.emails)
            texts.append(card.name + QStringLiteral(" \u2013 ") + email);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The floor of a cold request: every file read and parsed, the cards looked up.
QStringList readParseAndLookUp(const QString &path, const QString &text)
{
    const QDir dir(path);
    std::vector<FloorCard> cards;
    for (const QString &file : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            floorParse(f.readAll(), cards);
    }
    return floorLookup(cards, text);
}

// The floor of a warm request: the folder listed, its files stat-ed, the kept cards looked up.
QStringList statAndLookUp(const QString &path, const std::vector<FloorCard> &kept, const QString &text)
{
    benchmark::DoNotOptimize(listAndStat(path));
    return floorLookup(kept, text);
}

void BM_Completions(benchmark::State &state)
{
    const int which = int(state.range(0));
    const bool cold = state.range(1) != 0;
    const QString text = QStringLiteral("an");
    AttendeeChooserController pane;
    pane.setContactFolders({pathOf(which)});
    km::bench::Pairs pairs, former;
    size_t found = 0;
    std::vector<FloorCard> kept;
    if (!cold) {
        pane.completionsForSubstring(text);
        const QDir dir(pathOf(which));
        for (const QString &file : dir.entryList({QStringLiteral("*.vcf")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                floorParse(f.readAll(), kept);
        }
    }
    for (auto _ : state) {
        if (cold)
            km::contacts::VCardFolder::clearCache();
        const auto t0 = Clock::now();
        const auto completions = pane.completionsForSubstring(text);
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(cold ? readAll(pathOf(which)) : listAndStat(pathOf(which)));
        const auto t2 = Clock::now();
        const QStringList floorTexts = cold ? readParseAndLookUp(pathOf(which), text) : statAndLookUp(pathOf(which), kept, text);
        const auto t3 = Clock::now();
        found = completions ? size_t(completions->size()) : 0;
        if (!completions || *completions != floorTexts) {
            state.SkipWithError("the floor's completions differ from ours");
            return;
        }
        state.SetIterationTime(seconds(t0, t1));
        pairs.add(seconds(t0, t1), seconds(t2, t3));
        former.add(seconds(t0, t1), seconds(t1, t2));
    }
    state.counters["completions"] = double(found);
    const std::string name = std::string("contacts_completion_") + (cold ? "cold_" : "warm_") + (which == 0 ? "one_file" : "5000_files");
    former.report(state, name + "_former_floor", km::bench::kNoGoal);
    pairs.report(state, name, cold ? kColdGoal : kWarmGoal);
}

BENCHMARK(BM_Completions)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace

int main(int argc, char **argv) { return km::bench::runInTemporaryHome<QApplication>(argc, argv); }
