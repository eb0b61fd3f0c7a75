/*
 * Turns zones into sorted tables of offset changes and answers offset, daylight-saving,
 * abbreviation and next-change questions by binary search. Zone data sits in one process-wide
 * registry under its id and is not removed, so the pointer held by a TimeZone stays valid and
 * zones with the same id share one table. A table is built on the first query and is read without
 * a lock afterwards. Times beyond it are mapped back by whole 400-year cycles. Zones given as a
 * list of changes are named after a hash of their definition text and can be rebuilt from it.
 */
#include "foundation/dates/TimeZone.h"

#include "foundation/dates/IcuSupport.h"
#include "platform/base/Date.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <cctype>
#include <limits>
#include <cmath>
#include <memory>
#include <mutex>
#include <unicode/tznames.h>
#include <vector>

namespace km {

namespace {

// The Gregorian calendar repeats every 400 years (146097 days, a whole number of weeks), and so do
// the yearly daylight-saving rules of the tz database.
constexpr double kCycle = 146097.0 * 86400.0;

double toTime(const QDateTime &utc) { return double(utc.toSecsSinceEpoch()) - Date::kUnixOffset; }
// Floors instead of truncating, so half a second before the Unix epoch becomes -1 and not 0.
QDateTime toQDateTime(double t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(std::floor(t + Date::kUnixOffset)), Qt::UTC);
}
QDateTime utcAt(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC); }

} // namespace

namespace detail {

// Offsets of a zone as a sorted table of changes. The tz database's explicit changes (up to 2037)
// come from QTimeZone::transitions(); the rule-based changes after them are generated for one
// 400-year cycle, and later times are mapped into that cycle.
struct ZoneTable {
    int initialOffset = 0;
    int initialStandard = 0;
    QString initialAbbreviation;
    // This and the vectors below run in parallel: index i means the same change in each. The
    // instants must ascend strictly for the binary searches, which append ensures.
    std::vector<double> at;          // instant of each change
    std::vector<int> offset;         // offset from that instant on
    std::vector<int> standard;       // standard-time offset from that instant on
    std::vector<QString> abbreviation;
    // offsetForLocalTime searches these readings, so they have to ascend as well.
    std::vector<double> localBefore; // wall-clock reading at the change, on the old offset
    // Set once generate has found a change inside the cycle. While it is false, the last stored
    // offset holds for good.
    bool cyclic = false;
    double cycleStart = 0; // start of the generated cycle
    double cycleEnd = 0;   // cycleStart + kCycle

    size_t count() const { return at.size(); }
    int offsetBefore(size_t i) const { return i == 0 ? initialOffset : offset[i - 1]; }
};

struct ZoneData {
    QByteArray id;
    QTimeZone zone;
    // A zone of listed changes: those changes, then the changes of `rule` from ruleFrom on.
    bool listed = false;
    TimeZone::Change initial;
    std::vector<TimeZone::Change> changes;
    double ruleFrom = 0;
    QTimeZone rule;
    QByteArray definition;
    // The table is filled from const lookups on first use, hence mutable; call_once lets one
    // thread build while the others wait. Read it through t(), never directly, outside the build
    // functions.
    mutable std::once_flag once;
    mutable ZoneTable table;
    mutable std::mutex zoneMutex; // QTimeZone calls after the table is built (names)

    const ZoneTable &t() const
    {
        std::call_once(once, [this] { listed ? buildListed() : build(); });
        return table;
    }

    void append(double when, int off, int std, const QString &abbr) const
    {
        ZoneTable &tb = table;
        // Keeps the instants strictly ascending and lets generate start slightly early without
        // storing a change twice.
        if (!tb.at.empty() && when <= tb.at.back())
            return;
        const int prevOff = tb.count() ? tb.offset.back() : tb.initialOffset;
        const int prevStd = tb.count() ? tb.standard.back() : tb.initialStandard;
        const QString &prevAbbr = tb.count() ? tb.abbreviation.back() : tb.initialAbbreviation;
        if (off == prevOff && std == prevStd && abbr == prevAbbr)
            return; // a marker without change (QTimeZone reports the end of 32-bit data as one)
        tb.at.push_back(when);
        tb.offset.push_back(off);
        tb.standard.push_back(std);
        tb.abbreviation.push_back(abbr);
        tb.localBefore.push_back(when + prevOff);
    }

    void build() const
    {
        ZoneTable &tb = table;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The table stays empty here, so each lookup answers with the initial values: the zone's
        // present offset, or GMT for an invalid zone.
        if (!zone.isValid() || !zone.hasTransitions()) {
            tb.initialOffset = zone.isValid() ? zone.offsetFromUtc(now) : 0;
            tb.initialStandard = zone.isValid() ? zone.standardTimeOffset(now) : 0;
            tb.initialAbbreviation = zone.isValid() ? zone.abbreviation(now) : QStringLiteral("GMT");
            return;
        }
        // Just past the end of 32-bit Unix time, which falls on 2038-01-19.
        const QDateTime explicitEnd = utcAt(2038, 1, 20);
        const QTimeZone::OffsetDataList list = zone.transitions(utcAt(1800, 1, 1), explicitEnd);
        {
            // What held before the first change is read one second ahead of it.
            const QDateTime before = list.isEmpty() ? utcAt(1800, 1, 1) : list.first().atUtc.addSecs(-1);
            const QTimeZone::OffsetData d = zone.offsetData(before);
            // QTimeZone marks missing offset data with the smallest int; the three values are then
            // asked for one by one.
            if (d.offsetFromUtc != std::numeric_limits<int>::min()) {
                tb.initialOffset = d.offsetFromUtc;
                tb.initialStandard = d.standardTimeOffset;
                tb.initialAbbreviation = d.abbreviation;
            } else {
                tb.initialOffset = zone.offsetFromUtc(before);
                tb.initialStandard = zone.standardTimeOffset(before);
                tb.initialAbbreviation = zone.abbreviation(before);
            }
        }
        for (const auto &d : list)
            append(toTime(d.atUtc), d.offsetFromUtc, d.standardTimeOffset, d.abbreviation);

        // Rule-based changes: one full cycle from the end of the explicit data on.
        generate(zone, list.isEmpty() ? explicitEnd : std::max(list.last().atUtc, utcAt(2037, 1, 1)), toTime(explicitEnd));
    }

    void buildListed() const
    {
        ZoneTable &tb = table;
        tb.initialOffset = initial.offset;
        tb.initialStandard = initial.standard;
        tb.initialAbbreviation = initial.abbreviation;
        // From ruleFrom on the rule takes over and listed changes are passed over; without a valid
        // rule the whole list counts.
        for (const auto &c : changes)
            if (double(c.at) < ruleFrom || !rule.isValid())
                append(double(c.at), c.offset, c.standard, c.abbreviation);
        if (!rule.isValid())
            return;
        const double from = std::max(ruleFrom, tb.count() ? tb.at.back() : ruleFrom);
        // nextTransition looks strictly after its cursor, so starting one second early also finds
        // a rule change exactly at `from`. If the list already holds that instant, append drops
        // it.
        generate(rule, toQDateTime(from - 1), std::max(toTime(utcAt(2038, 1, 20)), from));
    }

    // Appends the changes of z after cursor for one full cycle from start on.
    void generate(const QTimeZone &z, QDateTime cursor, double start) const
    {
        ZoneTable &tb = table;
        const double end = start + kCycle;
        int generated = 0;
        for (;;) {
            QTimeZone::OffsetData d = z.nextTransition(cursor);
            if (!d.atUtc.isValid())
                d = z.nextTransition(cursor.addDays(1));
            // A change that does not move past the cursor would make this loop endless.
            if (!d.atUtc.isValid() || d.atUtc <= cursor)
                break;
            const double when = toTime(d.atUtc);
            // Goes two days beyond the cycle, because offsetForLocalTime searches readings up to a
            // day past cycleEnd without mapping them.
            if (when > end + 2 * 86400)
                break;
            append(when, d.offsetFromUtc, d.standardTimeOffset, d.abbreviation);
            cursor = d.atUtc;
            // Changes before start only bridge the gap from the known data; they do not prove that
            // the rule goes on, so they are not counted.
            if (when >= start)
                ++generated;
        }
        if (generated > 0) {
            tb.cyclic = true;
            tb.cycleStart = start;
            tb.cycleEnd = end;
        }
    }
};

} // namespace detail

namespace {

using detail::ZoneData;
using detail::ZoneTable;

// `all` owns the zones and byId finds them. Each zone is allocated on its own, so its address
// survives growth of the vector, and TimeZone objects rely on that address.
struct Registry {
    std::mutex mutex;
    QHash<QByteArray, ZoneData *> byId;
    std::vector<std::unique_ptr<ZoneData>> all;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// One lock spans both lookup and insertion, so two threads asking for the same id cannot create
// two entries. An invalid zone is stored and found as UTC.
const ZoneData *intern(const QTimeZone &zone)
{
    const QByteArray id = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (ZoneData *d = r.byId.value(id))
        return d;
    auto d = std::make_unique<ZoneData>();
    d->id = id;
    d->zone = zone.isValid() ? zone : QTimeZone(QByteArrayLiteral("UTC"));
    ZoneData *raw = d.get();
    r.all.push_back(std::move(d));
    r.byId.insert(id, raw);
    return raw;
}

const ZoneData *utcData()
{
    // Resolved once, so later default-constructed zones need no registry lock.
    static const ZoneData *d = intern(QTimeZone(QByteArrayLiteral("UTC")));
    return d;
}

// Maps t into the generated cycle; returns the whole cycles taken off.
double cycleShift(const ZoneTable &tb, double t)
{
    // The negated comparison also catches NaN, which is left unmapped like an infinite time.
    if (!tb.cyclic || !(t >= tb.cycleEnd) || !std::isfinite(t))
        return 0;
    // Mapped times fall in [cycleStart, cycleEnd). cycleEnd + 10 gives k = 1 and maps to
    // cycleStart + 10; exactly cycleEnd gives k = 0 here, and the check below raises it to 1.
    double k = std::ceil((t - tb.cycleEnd) / kCycle);
    if (t - k * kCycle >= tb.cycleEnd)
        k += 1;
    return k;
}

// Index of the change in force at t, or -1 before the first.
long indexAt(const ZoneTable &tb, double t)
{
    const double k = cycleShift(tb, t);
    const double tt = t - k * kCycle;
    // upper_bound finds the first change later than tt, so the one before it is in force and a
    // change's own instant already has the new offset.
    const auto it = std::upper_bound(tb.at.begin(), tb.at.end(), tt);
    return long(it - tb.at.begin()) - 1;
}

} // namespace

TimeZone::TimeZone() : d(utcData()) {}

bool TimeZone::isZoneDatabaseName(const QString &name)
{
    const QByteArray id = name.toUtf8();
    // The name is appended to a directory path below, so a leading slash, \"..\" and unusual
    // characters are refused before the file test.
    if (id.isEmpty() || id.size() > 64 || id.startsWith('/') || id.contains(".."))
        return false;
    for (char ch : id)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '_' || ch == '-' || ch == '+'))
            return false;
    // Qt reads an unknown name as a POSIX rule (offset 0): accept only names the database has.
    return QTimeZone::isTimeZoneIdAvailable(id) || QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + name);
}

std::optional<TimeZone> TimeZone::named(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QByteArray id = name.toUtf8();
    {
        // Asking the registry first is what resolves the ids made by withChanges, which Qt's
        // database does not have. The block ends before intern is called, because intern takes the
        // same non-recursive mutex.
        Registry &r = registry();
        std::lock_guard lock(r.mutex);
        if (ZoneData *d = r.byId.value(id))
            return TimeZone(d);
    }
    // Qt's own list also holds the fixed-offset ids ("UTC+01:00"), which are read without files.
    if (!isZoneDatabaseName(name) && !QTimeZone::isTimeZoneIdAvailable(id))
        return std::nullopt;
    const QTimeZone zone(id);
    if (!zone.isValid())
        return std::nullopt;
    return TimeZone(intern(zone));
}

TimeZone TimeZone::utc() { return TimeZone(utcData()); }

TimeZone TimeZone::system()
{
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (auto z = named(QString::fromUtf8(id)))
        return *z;
    return fromQTimeZone(QTimeZone::systemTimeZone());
}

TimeZone TimeZone::fromQTimeZone(const QTimeZone &zone)
{
    if (!zone.isValid())
        return utc();
    return TimeZone(intern(zone));
}

// An offset outside the range QTimeZone accepts gives an invalid zone and therefore UTC.
TimeZone TimeZone::forSecondsFromGMT(int seconds) { return fromQTimeZone(QTimeZone(seconds)); }

namespace {
// Limits of a stored definition: outside text.
constexpr qsizetype kMaxDefinitionBytes = 1 << 20;
constexpr size_t kMaxChanges = 20000;
constexpr int kMaxOffset = 18 * 3600;
constexpr qint64 kMaxAt = qint64(400) * 366 * 86400 * 25; // 10,000 years either side of 2001

// A definition is split at spaces and line breaks, so an abbreviation containing either could not
// be read back.
bool plainAbbreviation(const QString &a)
{
    if (a.isEmpty() || a.size() > 16)
        return false;
    return std::all_of(a.begin(), a.end(), [](QChar ch) {
        return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-';
    });
}

// The initial entry has no instant, so its `at` is not checked.
bool plainChange(const TimeZone::Change &c, bool checkAt)
{
    return std::abs(c.offset) <= kMaxOffset && std::abs(c.standard) <= kMaxOffset && plainAbbreviation(c.abbreviation)
           && (!checkAt || std::abs(c.at) <= kMaxAt);
}

// parseChange expects exactly this order: a change at 1000 to offset 3600 with standard offset 0
// and abbreviation BST becomes \"1000 3600 0 BST\", and as the initial entry it loses the 1000.
QByteArray changeLine(const TimeZone::Change &c, bool withAt)
{
    QByteArray line;
    if (withAt)
        line += QByteArray::number(c.at) + ' ';
    return line + QByteArray::number(c.offset) + ' ' + QByteArray::number(c.standard) + ' ' + c.abbreviation.toLatin1() + '\n';
}

std::optional<TimeZone::Change> parseChange(const QByteArray &line, bool withAt)
{
    // A doubled space yields an empty field, so the count or a number conversion fails and the
    // line is refused.
    const QList<QByteArray> f = line.split(' ');
    if (f.size() != (withAt ? 4 : 3))
        return std::nullopt;
    bool ok[3] = {true, true, true};
    TimeZone::Change c;
    qsizetype i = 0;
    if (withAt)
        c.at = f[i++].toLongLong(&ok[0]);
    c.offset = f[i++].toInt(&ok[1]);
    c.standard = f[i++].toInt(&ok[2]);
    c.abbreviation = QString::fromLatin1(f[i]);
    if (!ok[0] || !ok[1] || !ok[2] || !plainChange(c, withAt))
        return std::nullopt;
    return c;
}
} // namespace

bool TimeZone::isPlainPosixRule(const QByteArray &text)
{
    // Both switch dates need the month.week.day form with a full time, as in
    // CET-1CEST,M3.5.0/02:00:00,M10.5.0/03:00:00; a rule that leaves the times out is refused.
    static const QRegularExpression form(QStringLiteral(
        "^[A-Za-z]{3,6}-?\\d{1,2}(:\\d\\d){0,2}[A-Za-z]{3,6}(-?\\d{1,2}(:\\d\\d){0,2})?"
        "(,M(1[0-2]|[1-9])\\.[1-5]\\.[0-6]/\\d{1,2}:\\d\\d:\\d\\d){2}$"));
    return text.size() <= 96 && form.match(QString::fromLatin1(text)).hasMatch();
}

std::optional<TimeZone> TimeZone::withChanges(const Change &initial, const std::vector<Change> &changes, qint64 ruleFrom,
                                              const QByteArray &rule)
{
    if (changes.size() > kMaxChanges || !plainChange(initial, false) || (!rule.isEmpty() && !isPlainPosixRule(rule))
        || std::abs(ruleFrom) > kMaxAt)
        return std::nullopt;
    QByteArray definition = "changes\n" + changeLine(initial, false);
    // Starts at the smallest value so that the first change passes; from then on each instant must
    // be later than the one before, and a repeated one fails the whole call.
    qint64 last = std::numeric_limits<qint64>::min();
    for (const Change &c : changes) {
        if (!plainChange(c, true) || c.at <= last)
            return std::nullopt;
        last = c.at;
        definition += changeLine(c, true);
    }
    if (!rule.isEmpty())
        definition += "rule " + QByteArray::number(ruleFrom) + ' ' + rule + '\n';
    // The id depends only on the content, so equal definitions lead to the same registry entry.
    // Without a rule, ruleFrom is not part of the text and does not affect the id.
    const QByteArray id = "KMZone/" + QCryptographicHash::hash(definition, QCryptographicHash::Sha1).toHex().left(16);
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (ZoneData *d = r.byId.value(id))
        return TimeZone(d);
    auto d = std::make_unique<ZoneData>();
    d->id = id;
    d->listed = true;
    d->initial = initial;
    d->changes = changes;
    d->definition = definition;
    if (!rule.isEmpty()) {
        d->rule = QTimeZone(rule);
        d->ruleFrom = double(ruleFrom);
    }
    // The Qt handle carries a single fixed offset, here that of the last change; the full history
    // is found only through the table.
    const Change &latest = changes.empty() ? initial : changes.back();
    // The program's handle of the zone: a custom zone of that id, which the registry resolves.
    d->zone = QTimeZone(id, latest.offset, QString::fromLatin1(id), latest.abbreviation);
    // Checked before registration, so a failed zone leaves no entry behind.
    if (!d->zone.isValid())
        return std::nullopt;
    ZoneData *raw = d.get();
    r.all.push_back(std::move(d));
    r.byId.insert(id, raw);
    return TimeZone(raw);
}

QByteArray TimeZone::definition() const
{
    if (d->listed)
        return d->definition;
    // A zone made from a POSIX rule has the rule as its id, so the id is enough to rebuild it.
    // Zones known by a database name give an empty result.
    if (isPlainPosixRule(d->id))
        return "rule " + d->id + '\n';
    return {};
}

std::optional<TimeZone> TimeZone::withDefinition(const QByteArray &definition)
{
    if (definition.isEmpty() || definition.size() > kMaxDefinitionBytes || !definition.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = definition.split('\n');
    // The required final line break leaves one empty element after the split.
    lines.removeLast();
    if (lines.size() == 1 && lines[0].startsWith("rule ")) {
        const QByteArray rule = lines[0].mid(5);
        if (!isPlainPosixRule(rule))
            return std::nullopt;
        const QTimeZone zone(rule);
        return zone.isValid() ? std::optional(fromQTimeZone(zone)) : std::nullopt;
    }
    // The three extra lines are the heading, the initial entry and the rule.
    if (lines.size() < 2 || lines[0] != "changes" || size_t(lines.size()) > kMaxChanges + 3)
        return std::nullopt;
    const std::optional<Change> initial = parseChange(lines[1], false);
    if (!initial)
        return std::nullopt;
    std::vector<Change> changes;
    qint64 ruleFrom = 0;
    QByteArray rule;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].startsWith("rule ")) {
            const QList<QByteArray> f = lines[i].split(' ');
            bool ok = false;
            // The comma expression stores the number first and then tests whether it was valid.
            // The rule must be the last line, which also rules out a second one.
            if (i != lines.size() - 1 || f.size() != 3 || (ruleFrom = f[1].toLongLong(&ok), !ok))
                return std::nullopt;
            rule = f[2];
            continue;
        }
        const std::optional<Change> c = parseChange(lines[i], true);
        if (!c)
            return std::nullopt;
        changes.push_back(*c);
    }
    // withChanges checks the order of the instants and writes the text anew, so a zone read from
    // its own definition() gets its old id and entry.
    return withChanges(*initial, changes, ruleFrom, rule);
}

QString TimeZone::name() const { return QString::fromUtf8(d->id); }
QByteArray TimeZone::id() const { return d->id; }
QTimeZone TimeZone::qTimeZone() const { return d->zone; }

namespace {
// The last offset interval each thread looked up: loops over nearby times skip the search.
struct OffsetHint {
    // Offset valid for from <= t < to in this zone. Being per thread it needs no lock, and the
    // pointer cannot come to mean another zone because registered zones stay.
    const ZoneData *zone = nullptr;
    double from = 0, to = 0;
    int offset = 0;
};
thread_local OffsetHint t_hint;
} // namespace

int TimeZone::secondsFromGMT(double t) const
{
    OffsetHint &h = t_hint;
    if (h.zone == d && t >= h.from && t < h.to)
        return h.offset;
    const ZoneTable &tb = d->t();
    const double k = cycleShift(tb, t);
    const double tt = t - k * kCycle;
    const auto it = std::upper_bound(tb.at.begin(), tb.at.end(), tt);
    const long i = long(it - tb.at.begin()) - 1;
    const int offset = i < 0 ? tb.initialOffset : tb.offset[size_t(i)];
    // The interval is in table time, so it is kept only for times that needed no mapping.
    if (k == 0 && std::isfinite(t)) {
        const double inf = std::numeric_limits<double>::infinity();
        h.zone = d;
        h.from = i < 0 ? -inf : tb.at[size_t(i)];
        // After the last stored change a cyclic table's interval stops at cycleEnd, since later
        // times have to be mapped; otherwise it is open-ended.
        h.to = it != tb.at.end() ? *it : (tb.cyclic ? tb.cycleEnd : inf);
        h.offset = offset;
    }
    return offset;
}

int TimeZone::standardSecondsFromGMT(double t) const
{
    const ZoneTable &tb = d->t();
    const long i = indexAt(tb, t);
    return i < 0 ? tb.initialStandard : tb.standard[size_t(i)];
}

// Any difference from standard time counts, a negative one included.
bool TimeZone::isDaylightSavingTime(double t) const { return daylightSavingTimeOffset(t) != 0; }

double TimeZone::daylightSavingTimeOffset(double t) const
{
    const ZoneTable &tb = d->t();
    const long i = indexAt(tb, t);
    return i < 0 ? double(tb.initialOffset - tb.initialStandard)
                 : double(tb.offset[size_t(i)] - tb.standard[size_t(i)]);
}

QString TimeZone::abbreviation(double t) const
{
    const ZoneTable &tb = d->t();
    const long i = indexAt(tb, t);
    return i < 0 ? tb.initialAbbreviation : tb.abbreviation[size_t(i)];
}

QString TimeZone::localizedName(double t, QTimeZone::NameType type, const QLocale &locale) const
{
    std::lock_guard lock(d->zoneMutex);
    // The limits are about 1,900 years either side of 2001 and keep the integer conversion in
    // toQDateTime from overflowing, even for an infinite time.
    const QDateTime at = toQDateTime(std::clamp(t, -6.0e10, 6.0e10));
    return d->zone.displayName(at, type, locale);
}

QString TimeZone::genericLocalizedName(const QLocale &locale) const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(icu_support::icuLocale(locale), status));
    if (U_FAILURE(status) || !names)
        return {};
    // The metazone (and so the name) of a zone may change over the years: the one in force now.
    const UDate now = Date::now().unixTime() * 1000.0;
    icu::UnicodeString name;
    // ICU marks a name it does not have as bogus, which becomes a null QString below.
    names->getDisplayName(icu::UnicodeString::fromUTF8(d->id.constData()), UTZNM_LONG_GENERIC, now, name);
    return name.isBogus() || name.isEmpty() ? QString() : icu_support::fromUnicode(name);
}

std::optional<double> TimeZone::nextDaylightSavingTimeTransition(double t) const
{
    const ZoneTable &tb = d->t();
    const double k = cycleShift(tb, t);
    const double tt = t - k * kCycle;
    // Strictly later than t, so calling again with the result moves on. A stored change may alter
    // only the standard offset or the abbreviation, and it is reported too.
    const auto it = std::upper_bound(tb.at.begin(), tb.at.end(), tt);
    if (it != tb.at.end())
        return *it + k * kCycle;
    if (!tb.cyclic)
        return std::nullopt;
    // Past the last stored change the next one is the cycle's first, one cycle later than t's own,
    // hence k + 1.
    const auto first = std::lower_bound(tb.at.begin(), tb.at.end(), tb.cycleStart);
    if (first == tb.at.end())
        return std::nullopt;
    return *first + (k + 1) * kCycle;
}

int TimeZone::offsetForLocalTime(double local) const
{
    const ZoneTable &tb = d->t();
    if (tb.at.empty())
        return tb.initialOffset;
    // Readings past the generated cycle map into it (a day of margin covers any offset).
    double k = 0;
    if (tb.cyclic && std::isfinite(local) && local >= tb.cycleEnd + 86400)
        k = std::ceil((local - tb.cycleEnd - 86400) / kCycle);
    const double l = local - k * kCycle;
    // The change whose old-offset wall-clock reading is the last one at or before l.
    const auto it = std::upper_bound(tb.localBefore.begin(), tb.localBefore.end(), l);
    const long i = long(it - tb.localBefore.begin()) - 1;
    if (i < 0)
        return tb.initialOffset;
    // Say +1 h becomes +2 h at instant T, so localBefore is T + 3600. The skipped reading T + 5400
    // minus 7200 is before T, so the old +1 h is kept. When clocks go back, a repeated reading is
    // still below localBefore, so the search stops at the earlier change and yields the offset in
    // force before the clocks went back.
    const int after = tb.offset[size_t(i)];
    // l - after before the change means the reading lies in the gap it opened: keep the old offset.
    if (l - after < tb.at[size_t(i)])
        return tb.offsetBefore(size_t(i));
    return after;
}

} // namespace km
