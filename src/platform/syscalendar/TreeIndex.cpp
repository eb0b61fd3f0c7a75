/*
 * Saves a snapshot of a folder tree to one binary file and reads it back. The file holds a header,
 * the looks of all folders with the length of each one's section, the sections of item readings,
 * and an end mark. TreeIndexFile::open checks the header and gives the looks at once; readItems
 * then parses the sections on up to four threads. Writer and Reader carry the same fields in the
 * same order and have to change together. Whatever cannot be written or read back exactly refuses
 * the whole index, never just a part of it.
 */
#include "platform/syscalendar/TreeIndex.h"

#include "platform/base/AtomicFileWrite.h"
#include "platform/syscalendar/SysCalEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

namespace km::syscal {
namespace {

constexpr quint32 kMagic = 0x4b4d5649; // "KMVI"
// Bump with any change of what is written, ParsedFile's fields included.
constexpr quint32 kFormat = 5;
constexpr quint32 kEndMark = 0x454e4421;
constexpr quint32 kByteOrderMark = 0x01020304;
// A file changed again within this much of its reading may keep the same stamp (coarse
// timestamps): such readings are not trusted.
constexpr qint64 kRacyMarginNs = 2'000'000'000;

// The BY* arrays of a rule, from by_second to the end of by_set_pos, copied as they are.
constexpr size_t kRuleArraysBegin = offsetof(icalrecurrencetype, by_second);
constexpr size_t kRuleArraysEnd = offsetof(icalrecurrencetype, by_set_pos) + sizeof(icalrecurrencetype::by_set_pos);
// Their sizes, in the order of the struct (which has them back to back).
constexpr size_t kRuleArraySizes[] = {ICAL_BY_SECOND_SIZE, ICAL_BY_MINUTE_SIZE, ICAL_BY_HOUR_SIZE,
                                      ICAL_BY_DAY_SIZE,    ICAL_BY_MONTHDAY_SIZE, ICAL_BY_YEARDAY_SIZE,
                                      ICAL_BY_WEEKNO_SIZE, ICAL_BY_MONTH_SIZE,    ICAL_BY_SETPOS_SIZE};
// Writer::rule and Reader::rule walk these arrays as one run of shorts. The sizes listed must
// therefore fill the span exactly; a libical whose struct differs stops the build here instead of
// shifting values from one list into the next.
static_assert((ICAL_BY_SECOND_SIZE + ICAL_BY_MINUTE_SIZE + ICAL_BY_HOUR_SIZE
                                                + ICAL_BY_DAY_SIZE + ICAL_BY_MONTHDAY_SIZE + ICAL_BY_YEARDAY_SIZE
                                                + ICAL_BY_WEEKNO_SIZE + ICAL_BY_MONTH_SIZE + ICAL_BY_SETPOS_SIZE)
                      * sizeof(short)
                  == kRuleArraysEnd - kRuleArraysBegin);

// The index is a cache of this machine: values are written as they lie in memory (the header's
// byte-order mark refuses another machine's file), strings as UTF-16 with their length.
class RawOut {
public:
    QByteArray bytes;
    // Takes arithmetic types only, so a struct with padding or a bare enum does not compile.
    // Callers cast to fixed widths, which makes the layout independent of the width of the source
    // field.
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    RawOut &operator<<(T v)
    {
        bytes.append(reinterpret_cast<const char *>(&v), sizeof v);
        return *this;
    }
    RawOut &operator<<(const QString &s)
    {
        *this << quint32(s.size());
        bytes.append(reinterpret_cast<const char *>(s.constData()), s.size() * qsizetype(sizeof(QChar)));
        return *this;
    }
    RawOut &operator<<(const QByteArray &b)
    {
        *this << quint32(b.size());
        bytes.append(b);
        return *this;
    }
};

class RawIn {
public:
    // Keeps pointers only: the bytes behind the array must outlive this object, though the
    // QByteArray itself may be a temporary made with fromRawData.
    explicit RawIn(const QByteArray &b) : m_p(b.constData()), m_end(b.constData() + b.size()) {}
    bool good() const { return !m_failed; }
    bool atEnd() const { return m_p == m_end; }
    qsizetype remaining() const { return qsizetype(m_end - m_p); }
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    RawIn &operator>>(T &v)
    {
        // take() has already moved m_p past the value, hence the step back. Values lie unaligned
        // in the file, so they are copied with memcpy and not read through a cast pointer.
        if (take(sizeof v))
            std::memcpy(&v, m_p - sizeof v, sizeof v);
        else
            v = T();
        return *this;
    }
    RawIn &operator>>(QString &s)
    {
        quint32 n = 0;
        *this >> n;
        // The length is checked against the bytes left before anything is allocated, so a damaged
        // length of billions fails here without asking for that memory.
        if (!take(size_t(n) * sizeof(QChar))) {
            s.clear();
            return *this;
        }
        s = QString(qsizetype(n), Qt::Uninitialized);
        std::memcpy(s.data(), m_p - size_t(n) * sizeof(QChar), size_t(n) * sizeof(QChar));
        return *this;
    }
    RawIn &operator>>(QByteArray &b)
    {
        quint32 n = 0;
        *this >> n;
        b = take(n) ? QByteArray(m_p - n, qsizetype(n)) : QByteArray();
        return *this;
    }

private:
    bool take(size_t n)
    {
        // The first read that does not fit sets m_failed for good; every later read then gives
        // zero or empty. Callers can thus read a whole run of fields and check good() once.
        // Comparing with the bytes left avoids forming a pointer past the end.
        if (m_failed || size_t(m_end - m_p) < n) {
            m_failed = true;
            return false;
        }
        m_p += n;
        return true;
    }
    const char *m_p, *m_end;
    bool m_failed = false;
};

// Once ok is false the snapshot holds something the format cannot express. Writing still runs on
// to the end, and writeTreeIndex then discards the bytes.
class Writer {
public:
    explicit Writer(RawOut &out) : o(out) {}
    RawOut &o;
    bool ok = true;

    // A zone pointer means nothing in another process, so only no zone (0) and UTC (1) can be
    // stored. Any other libical zone refuses the index.
    void time(const icaltimetype &t)
    {
        o << qint32(t.year) << qint32(t.month) << qint32(t.day) << qint32(t.hour) << qint32(t.minute) << qint32(t.second)
          << qint32(t.is_date) << qint32(t.is_daylight);
        if (!t.zone)
            o << quint8(0);
        else if (t.zone == icaltimezone_get_utc_timezone())
            o << quint8(1);
        else
            ok = false;
    }
    void zone(const ZoneRef &z)
    {
        o << quint8(z.kind());
        if (z.kind() == ZoneRef::Kind::Named)
            o << z.tzid();
        else if (z.kind() == ZoneRef::Kind::Custom)
            o << z.tzid() << z.customDefinition();
    }
    void wall(const WallTime &w)
    {
        time(w.t);
        zone(w.zone);
    }
    void walls(const std::vector<WallTime> &list)
    {
        o << quint32(list.size());
        for (const WallTime &w : list)
            wall(w);
    }
    void optionalDouble(const std::optional<double> &v)
    {
        // The value is written even when absent, as 0.0, so the reader takes the same number of
        // bytes either way. Locations and durations below follow the same rule.
        o << bool(v) << (v ? *v : 0.0);
    }
    void rule(const icalrecurrencetype &r)
    {
        // rscale is a pointer to text that is not stored; Reader::rule sets it to null, so a rule
        // that has one would come back changed.
        if (r.rscale)
            ok = false;
        o << qint32(r.freq);
        time(r.until);
        o << qint32(r.count) << qint32(r.interval) << qint32(r.week_start) << qint32(r.skip);
        // Each BY* list is its values up to the end mark; the rest of the array holds end marks.
        const short *values = reinterpret_cast<const short *>(reinterpret_cast<const char *>(&r) + kRuleArraysBegin);
        // A list of 2, 4 and then only end marks becomes the count 2 and the two values, six bytes
        // in place of the whole array.
        for (const size_t size : kRuleArraySizes) {
            size_t n = 0;
            while (n < size && values[n] != ICAL_RECURRENCE_ARRAY_MAX)
                ++n;
            // Only the first n values are written. A value behind the first end mark would be lost
            // on the way, so it refuses the index.
            for (size_t k = n; k < size; ++k)
                if (values[k] != ICAL_RECURRENCE_ARRAY_MAX)
                    ok = false;
            o << quint16(n);
            for (size_t k = 0; k < n; ++k)
                o << qint16(values[k]);
            values += size;
        }
    }
    void participant(const ParsedParticipant &p) { o << p.name << p.address << p.cutype << p.partstat << p.role; }
    void alarm(const ParsedAlarm &a)
    {
        optionalDouble(a.relativeOffset);
        o << a.relatedToEnd;
        optionalDouble(a.absoluteDate);
        const AlarmLocation none, &l = a.location ? *a.location : none;
        o << a.description << bool(a.location) << l.title << l.latitude << l.longitude << l.radius << l.hasGeo
          << qint32(a.proximity);
    }
    void component(const ParsedComponent &c)
    {
        o << c.summary << c.description << c.location << c.url() << c.status << c.transp() << c.busyStatus();
        wall(c.start);
        wall(c.end);
        wall(c.due());
        wall(c.recurrenceId());
        o << bool(c.duration());
        const icaldurationtype d = c.duration().value_or(icaldurationtype_null_duration());
        o << qint32(d.is_neg) << quint32(d.days) << quint32(d.weeks) << quint32(d.hours) << quint32(d.minutes)
          << quint32(d.seconds);
        o << quint32(c.rules.size());
        // The list holds CompactRule; each one is turned into a full libical rule here, because
        // rule() walks the arrays of that struct.
        for (const icalrecurrencetype r : c.rules)
            rule(r);
        walls(c.rdates());
        walls(c.exdates());
        optionalDouble(c.lastModified);
        optionalDouble(c.completed());
        o << qint32(c.priority);
        o << quint32(c.alarms.size());
        for (const ParsedAlarm &a : c.alarms)
            alarm(a);
        o << bool(c.organizer());
        if (c.organizer())
            participant(*c.organizer());
        o << quint32(c.attendees().size());
        for (const ParsedParticipant &p : c.attendees())
            participant(p);
    }
    void file(const ParsedFile &f)
    {
        o << quint8(f.kind) << f.uid << bool(f.master);
        if (f.master)
            component(*f.master);
        o << quint32(f.overrides.size());
        for (const ParsedComponent &c : f.overrides)
            component(c);
        o << f.rewritable << f.extentFrom << f.extentTo;
    }
};

// Takes the fields in exactly the order in which Writer puts them. Failure has two sources, a
// value that makes no sense (ok) and bytes that run out (the input's own flag), and good() covers
// both. After a failure the methods still return values, which are meaningless, so a caller must
// ask good() before it uses them. The caches below belong to one Reader; each section is read with
// its own, so threads need no lock for them.
class Reader {
public:
    explicit Reader(RawIn &in) : i(in) {}
    RawIn &i;
    bool ok = true;
    // Each zone is built once per Reader and then handed out again: looking up a system zone or
    // parsing a definition for every time value would be slow.
    QHash<QByteArray, ZoneRef> named;
    QHash<QByteArray, ZoneRef> custom;
    // Texts that repeat across a folder's readings (places, states, alarm texts, people) are
    // held once and shared by every reading that has them.
    QSet<QString> texts;

    bool good() const { return ok && i.good(); }
    // Replaces the text with the equal one already held. QString shares its buffer between copies,
    // so the freshly read duplicate is released.
    void share(QString &text)
    {
        if (text.isEmpty())
            return;
        const auto it = texts.constFind(text);
        if (it != texts.constEnd())
            text = *it;
        else
            texts.insert(text);
    }
    // A count that the rest of the file can hold at all (damaged files give huge ones).
    quint32 count(quint32 limit = 1u << 20)
    {
        // The limit is a fixed number, not the bytes left: 1,048,576 passes by default, one more
        // fails. After any failure the result is 0, so the resizes and loops that depend on it do
        // nothing.
        quint32 n = 0;
        i >> n;
        if (n > limit)
            ok = false;
        return good() ? n : 0;
    }
    icaltimetype time()
    {
        qint32 f[8] = {};
        for (qint32 &v : f)
            i >> v;
        quint8 zoneFlag = 0;
        i >> zoneFlag;
        icaltimetype t = icaltime_null_time();
        t.year = f[0];
        t.month = f[1];
        t.day = f[2];
        t.hour = f[3];
        t.minute = f[4];
        t.second = f[5];
        t.is_date = f[6];
        t.is_daylight = f[7];
        // Mirrors Writer::time, which stores nothing but 0 and 1; any other flag means that the
        // bytes are damaged or out of step.
        if (zoneFlag == 1)
            t.zone = icaltimezone_get_utc_timezone();
        else if (zoneFlag != 0)
            ok = false;
        return t;
    }
    ZoneRef zone()
    {
        quint8 kind = 0;
        i >> kind;
        // The cast accepts any byte. A number that matches no case leaves the switch and fails at
        // the end of the method.
        switch (ZoneRef::Kind(kind)) {
        case ZoneRef::Kind::Floating: return {};
        case ZoneRef::Kind::Utc: return ZoneRef::utc();
        case ZoneRef::Kind::Named: {
            QByteArray id;
            i >> id;
            auto it = named.constFind(id);
            if (it == named.cend()) {
                const QTimeZone z(id);
                // A zone the system no longer knows is read again from the file.
                if (!z.isValid()) {
                    // This fails the section, and with it readItems as a whole, so one vanished
                    // zone costs the entire index.
                    ok = false;
                    return {};
                }
                it = named.insert(id, ZoneRef::named(z));
            }
            return *it;
        }
        case ZoneRef::Kind::Custom: {
            QByteArray id, definition;
            i >> id >> definition;
            // The key holds the definition as well as the name, since two files may define the
            // same TZID differently.
            const QByteArray key = id + '\n' + definition;
            auto it = custom.constFind(key);
            if (it == custom.cend()) {
                const std::optional<ZoneRef> z = ZoneRef::customFromDefinition(id, definition);
                if (!z) {
                    ok = false;
                    return {};
                }
                it = custom.insert(key, *z);
            }
            return *it;
        }
        }
        ok = false;
        return {};
    }
    WallTime wall()
    {
        WallTime w;
        w.t = time();
        w.zone = zone();
        return w;
    }
    std::vector<WallTime> walls()
    {
        std::vector<WallTime> out(count());
        for (WallTime &w : out)
            w = wall();
        return out;
    }
    std::optional<double> optionalDouble()
    {
        bool has = false;
        double v = 0;
        i >> has >> v;
        return has ? std::optional<double>(v) : std::nullopt;
    }
    icalrecurrencetype rule()
    {
        icalrecurrencetype r;
        icalrecurrencetype_clear(&r);
        // Read as qint32 because that is how Writer stores them; the struct's own fields are enums
        // and shorter integers. The end time lies between the frequency and the count, so it has
        // to be read at that point.
        qint32 freq = 0, count = 0, interval = 0, weekStart = 0, skip = 0;
        i >> freq;
        r.until = time();
        i >> count >> interval >> weekStart >> skip;
        r.freq = icalrecurrencetype_frequency(freq);
        r.count = count;
        r.interval = short(interval);
        r.week_start = icalrecurrencetype_weekday(weekStart);
        r.skip = icalrecurrencetype_skip(skip);
        short *values = reinterpret_cast<short *>(reinterpret_cast<char *>(&r) + kRuleArraysBegin);
        for (const size_t size : kRuleArraySizes) {
            quint16 n = 0;
            i >> n;
            // Writer never stores more values than the array holds, so a larger count means
            // damage. The remaining arrays stay as icalrecurrencetype_clear left them.
            if (n > size) {
                ok = false;
                break;
            }
            for (size_t k = 0; k < size; ++k) {
                // Positions from n on get the end mark, which restores the array as it was: Writer
                // made sure that nothing else stood there.
                qint16 v = ICAL_RECURRENCE_ARRAY_MAX;
                if (k < n)
                    i >> v;
                values[k] = v;
            }
            values += size;
        }
        r.rscale = nullptr;
        return r;
    }
    ParsedParticipant participant()
    {
        ParsedParticipant p;
        i >> p.name >> p.address >> p.cutype >> p.partstat >> p.role;
        for (QString *text : {&p.name, &p.address, &p.cutype, &p.partstat, &p.role})
            share(*text);
        return p;
    }
    ParsedAlarm alarm()
    {
        ParsedAlarm a;
        a.relativeOffset = optionalDouble();
        i >> a.relatedToEnd;
        a.absoluteDate = optionalDouble();
        qint32 proximity = 0;
        bool hasLocation = false;
        AlarmLocation l;
        i >> a.description >> hasLocation >> l.title >> l.latitude >> l.longitude >> l.radius >> l.hasGeo >> proximity;
        a.proximity = proximity;
        share(a.description);
        if (hasLocation) {
            share(l.title);
            a.location = std::move(l);
        }
        return a;
    }
    ParsedComponent component()
    {
        ParsedComponent c;
        // The less common fields are filled through this one reference while the common ones go
        // straight into c; the reads still follow the order of Writer::component.
        ComponentRarities &rare = c.rarities();
        i >> c.summary >> c.description >> c.location >> rare.url >> c.status >> rare.transp >> rare.busyStatus;
        // A moved occurrence's title is mostly its series'; descriptions rarely repeat.
        for (QString *text : {&c.summary, &c.location, &rare.url, &c.status, &rare.transp, &rare.busyStatus})
            share(*text);
        c.start = wall();
        c.end = wall();
        rare.due = wall();
        rare.recurrenceId = wall();
        bool hasDuration = false;
        qint32 neg = 0;
        quint32 days = 0, weeks = 0, hours = 0, minutes = 0, seconds = 0;
        // All of these are read even without a duration, because Writer stores a null duration in
        // its place.
        i >> hasDuration >> neg >> days >> weeks >> hours >> minutes >> seconds;
        if (hasDuration) {
            icaldurationtype d = icaldurationtype_null_duration();
            d.is_neg = neg;
            d.days = days;
            d.weeks = weeks;
            d.hours = hours;
            d.minutes = minutes;
            d.seconds = seconds;
            rare.duration = d;
        }
        c.rules.resize(count(64));
        for (CompactRule &r : c.rules)
            r = rule();
        rare.rdates = walls();
        rare.exdates = walls();
        c.lastModified = optionalDouble();
        rare.completed = optionalDouble();
        qint32 priority = 0;
        i >> priority;
        c.priority = priority;
        c.alarms.resize(count());
        for (ParsedAlarm &a : c.alarms)
            a = alarm();
        bool hasOrganizer = false;
        i >> hasOrganizer;
        if (hasOrganizer)
            rare.organizer = participant();
        rare.attendees.resize(count());
        for (ParsedParticipant &p : rare.attendees)
            p = participant();
        // Comes last, after every field reached through rare has been filled; rare is not used
        // again afterwards.
        c.settle();
        return c;
    }
    std::shared_ptr<ParsedFile> file()
    {
        auto f = std::make_shared<ParsedFile>();
        quint8 kind = 0;
        bool hasMaster = false;
        i >> kind >> f->uid >> hasMaster;
        // Checked before the cast below, so that a number beyond the last kind fails the reading.
        // The object is returned all the same, and readSection reports the failure.
        if (kind > quint8(ParsedFile::Kind::Todo))
            ok = false;
        f->kind = ParsedFile::Kind(kind);
        if (hasMaster)
            f->master = component();
        f->overrides.resize(count());
        for (ParsedComponent &c : f->overrides)
            c = component();
        i >> f->rewritable >> f->extentFrom >> f->extentTo;
        return f;
    }
};

// Stored in the header and compared in open(): once the default zone changes, the old index is
// refused.
QByteArray defaultZoneId() { return defaultTimeZone().id(); }

} // namespace

// The name comes from a hash of the root, so several trees can share one directory. It keeps 16
// hex digits, 64 bits; should two roots ever meet in one name, the root stored in the header tells
// them apart.
QString treeIndexPath(const QString &dir, const QString &root)
{
    const QByteArray hash = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return dir + QStringLiteral("/tree-") + QString::fromLatin1(hash) + QStringLiteral(".index");
}

// Returns false, leaving any existing index untouched, when a reading cannot be expressed in the
// format. The sections are built in memory first because the header gives their lengths.
bool writeTreeIndex(const QString &path, const TreeSnapshot &snapshot)
{
    // The folders' looks come first, each with the length of its readings' section; the sections
    // follow in the same order, so a reader has the looks before any reading and can read the
    // sections side by side.
    std::vector<RawOut> sections(snapshot.folders.size());
    bool ok = true;
    size_t n = 0;
    // Sections are matched with folders by position alone, so this loop and the one that writes
    // the looks must walk the folders in the same order.
    for (const auto &[name, f] : snapshot.folders) {
        RawOut &section = sections[n++];
        Writer w(section);
        // items is dereferenced unchecked: every folder of the snapshot must have its map set,
        // even if it is empty.
        for (const auto &[fileName, e] : *f.items) {
            // Failed readings are read again next time (and warned once more).
            if (!e.file || e.stamp.isNull())
                continue;
            section << e.fileName << e.stamp.inode << e.stamp.size << e.stamp.mtimeNs << e.ctimeNs << e.readAtNs;
            w.file(*e.file);
        }
        ok = ok && w.ok;
    }
    if (!ok)
        return false;
    RawOut out;
    out << kMagic << kByteOrderMark << kFormat << snapshot.root << defaultZoneId() << QByteArray(ICAL_VERSION) << snapshot.exists;
    out << quint32(snapshot.folders.size());
    n = 0;
    for (const auto &[name, f] : snapshot.folders) {
        out << f.name << f.path << f.displayName << f.color.isValid() << quint32(f.color.rgba()) << f.writable
            << f.hasEvents << f.hasTodos;
        // Must count by the same condition that let entries into the section above. A different
        // number would leave bytes over or run short, and readSection would refuse the section.
        quint32 readings = 0;
        for (const auto &[fileName, e] : *f.items)
            readings += (e.file && !e.stamp.isNull()) ? 1 : 0;
        out << readings << quint64(sections[n++].bytes.size());
    }
    qsizetype total = out.bytes.size() + qsizetype(sizeof kEndMark);
    for (const RawOut &section : sections)
        total += section.bytes.size();
    out.bytes.reserve(total);
    for (const RawOut &section : sections)
        out.bytes.append(section.bytes);
    // Written last, so a file that was cut short does not end with it and open() turns it away.
    out << kEndMark;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return km::writeFileAtomically(path, out.bytes).ok();
}

namespace {

// glibc grows the heap of a thread's own arena one page at a time, a system call each; reading an
// index makes hundreds of thousands of small allocations. Growing the heap in large blocks first
// (freed at once: the heap keeps its reach, the pages go back) leaves the reading only the
// page faults.
void reserveThreadHeap(qsizetype bytes)
{
    // Asking for 1 MiB takes 16 blocks of 64 KiB; from 48 MiB upwards it stays at 768 blocks.
    constexpr qsizetype kBlock = 64 * 1024; // below the allocator's mmap threshold: from the heap
    constexpr qsizetype kMost = 48 * 1024 * 1024;
    std::vector<void *> blocks;
    blocks.reserve(size_t(std::min(bytes, kMost) / kBlock + 1));
    for (qsizetype done = 0; done < std::min(bytes, kMost); done += kBlock)
        blocks.push_back(std::malloc(size_t(kBlock)));
    // Freed from the last block back to the first. A malloc that failed left a null in the list,
    // which free ignores.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
}

} // namespace

// One folder's stretch of the index. begin points into m_bytes and is valid only as long as the
// TreeIndexFile that holds it.
struct TreeIndexFile::Section {
    QString folderName;
    quint32 readings = 0;
    const char *begin = nullptr;
    qsizetype size = 0;
};

// Both are defined here because Section is complete only from this point on, and destroying
// m_sections needs the complete type.
TreeIndexFile::TreeIndexFile() = default;
TreeIndexFile::~TreeIndexFile() = default;

// Checks the frame and reads the looks, but parses no readings. A missing, foreign, outdated or
// damaged file all give the same null, so a caller need not tell them apart.
std::unique_ptr<TreeIndexFile> TreeIndexFile::open(const QString &path, const QString &root)
{
    std::unique_ptr<TreeIndexFile> f(new TreeIndexFile);
    f->m_file = std::make_unique<QFile>(path);
    if (!f->m_file->open(QIODevice::ReadOnly))
        return nullptr;
    // Read where it lies (every value is copied out): the index is only ever replaced by a
    // rename, never rewritten in place.
    const qint64 size = f->m_file->size();
    // An empty file is not mapped, and a failed mapping falls back to reading the file into
    // memory. fromRawData copies nothing: the mapping belongs to m_file, which therefore has to
    // live as long as m_bytes and the sections do.
    if (const uchar *mapped = size > 0 ? f->m_file->map(0, size) : nullptr)
        f->m_bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(size));
    else
        f->m_bytes = f->m_file->readAll();
    const QByteArray &bytes = f->m_bytes;
    // A file cut short or not ended as written is refused before any look is handed out.
    quint32 end = 0;
    if (bytes.size() < qsizetype(sizeof end))
        return nullptr;
    std::memcpy(&end, bytes.constData() + bytes.size() - sizeof end, sizeof end);
    if (end != kEndMark)
        return nullptr;
    // The end mark is left out of the input, so that remaining() later counts nothing but the
    // sections.
    RawIn in(QByteArray::fromRawData(bytes.constData(), bytes.size() - qsizetype(sizeof end)));
    Reader r(in);
    quint32 magic = 0, byteOrder = 0, format = 0;
    QString storedRoot;
    QByteArray zone, libical;
    in >> magic >> byteOrder >> format;
    // Tested before anything else is read, as the layout of all that follows depends on the
    // format.
    if (magic != kMagic || byteOrder != kByteOrderMark || format != kFormat)
        return nullptr;
    TreeSnapshot &looks = f->m_looks;
    in >> storedRoot >> zone >> libical >> looks.exists;
    // Floating and DATE values and unknown zones were read in the default zone of their run.
    if (!r.good() || storedRoot != root || zone != defaultZoneId() || libical != QByteArray(ICAL_VERSION))
        return nullptr;
    looks.root = root;
    const quint32 folders = r.count();
    quint64 sectionBytes = 0;
    for (quint32 n = 0; n < folders && r.good(); ++n) {
        FolderState folder;
        bool colorValid = false;
        quint32 rgba = 0;
        Section section;
        quint64 length = 0;
        in >> folder.name >> folder.path >> folder.displayName >> colorValid >> rgba >> folder.writable >> folder.hasEvents
            >> folder.hasTodos;
        if (colorValid)
            folder.color = QColor::fromRgba(rgba);
        // A folder has to lie directly under the root: with root /data/cal and name work, only
        // /data/cal/work is accepted.
        if (folder.path != root + QLatin1Char('/') + folder.name)
            return nullptr;
        // Copied now, because the folder is moved into the looks below.
        section.folderName = folder.name;
        section.readings = r.count();
        in >> length;
        section.size = qsizetype(length);
        // Capping each length at the file's size keeps a damaged one from overflowing the sum that
        // is compared below. Two folders of the same name also refuse the file, since a section
        // finds its folder by name.
        if (length > quint64(bytes.size()) || !looks.folders.emplace(folder.name, std::move(folder)).second)
            return nullptr;
        sectionBytes += length;
        f->m_sections.push_back(std::move(section));
    }
    // The sections fill the rest of the file exactly.
    const qsizetype headerEnd = bytes.size() - qsizetype(sizeof end) - in.remaining();
    if (!r.good() || sectionBytes != quint64(in.remaining()))
        return nullptr;
    // In a file of 1000 bytes with 700 left after the looks, the header ends at 1000 - 4 - 700 =
    // 296. Sections of 300 and 400 bytes then begin at 296 and 596, and the end mark at 996.
    const char *at = bytes.constData() + headerEnd;
    for (Section &section : f->m_sections) {
        section.begin = at;
        at += section.size;
    }
    return f;
}

// These folders carry no readings; readItems puts them into copies.
const TreeSnapshot &TreeIndexFile::looks() const { return m_looks; }

namespace {

// One folder's readings; false when its section is damaged or holds what cannot be read back.
bool readSection(const char *begin, qsizetype size, quint32 readings, std::map<QString, ItemEntry> &items)
{
    RawIn in(QByteArray::fromRawData(begin, size));
    Reader r(in);
    for (quint32 k = 0; k < readings && r.good(); ++k) {
        ItemEntry e;
        in >> e.fileName >> e.stamp.inode >> e.stamp.size >> e.stamp.mtimeNs >> e.ctimeNs >> e.readAtNs;
        // The reading is kept even if the check below clears its stamp. A file modified at 10.0 s
        // and read at 11.5 s is inside the two second margin (12.0 >= 11.5) and loses its stamp;
        // read at 12.5 s, it keeps it. writeTreeIndex leaves out entries without a stamp.
        e.file = r.file();
        // A reading without its change time (our own writes) is not trusted either.
        if (e.ctimeNs == 0 || e.stamp.mtimeNs + kRacyMarginNs >= e.readAtNs || e.ctimeNs + kRacyMarginNs >= e.readAtNs)
            e.stamp = {};
        items.emplace(e.fileName, std::move(e));
    }
    // Bytes left over mean that the count and the section disagree, which is damage just as much
    // as running short.
    return r.good() && in.atEnd();
}

} // namespace

// Gives the full snapshot, or null if even one section fails. The work is done when the call
// returns: all helper threads are joined first.
std::shared_ptr<TreeSnapshot> TreeIndexFile::readItems()
{
    const size_t count = m_sections.size();
    std::vector<std::shared_ptr<std::map<QString, ItemEntry>>> items(count);
    // Chars and not bools: vector<bool> packs its elements into shared words, and threads setting
    // neighbouring ones would race.
    std::vector<char> good(count, 0);
    // The sections go to a few threads by size, the largest first; this thread reads the first share.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // Counts the calling thread too. Without any folder this is 0; there is still one share, an
    // empty one, and the result is a snapshot without folders.
    const size_t threads = std::min<size_t>({count, cores, 4});
    std::vector<std::vector<size_t>> shares(std::max<size_t>(threads, 1));
    {
        std::vector<size_t> order(count);
        for (size_t k = 0; k < count; ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [this](size_t a, size_t b) { return m_sections[a].size > m_sections[b].size; });
        std::vector<qsizetype> load(shares.size(), 0);
        // Each section goes to the share with the least bytes so far, the first one on a tie.
        // Sizes 50, 30, 20 and 10 on two threads: 50 goes to the first, 30 and 20 to the second,
        // then 10 to the first again, which makes 60 and 50.
        for (const size_t k : order) {
            const size_t least = size_t(std::min_element(load.begin(), load.end()) - load.begin());
            shares[least].push_back(k);
            load[least] += m_sections[k].size;
        }
    }
    // Runs on several threads at once without a lock. Every index is in exactly one share, so no
    // two threads touch the same element of good or items, and the vectors are not resized
    // meanwhile; m_sections is only read.
    const auto readShare = [&](const std::vector<size_t> &share) {
        qsizetype bytes = 0;
        for (const size_t k : share)
            bytes += m_sections[k].size;
        // What the readings take in memory is about twice their bytes (text read as UTF-16).
        reserveThreadHeap(2 * bytes);
        for (const size_t k : share) {
            auto map = std::make_shared<std::map<QString, ItemEntry>>();
            good[k] = readSection(m_sections[k].begin, m_sections[k].size, m_sections[k].readings, *map) ? 1 : 0;
            items[k] = std::move(map);
        }
    };
    std::vector<std::thread> helpers;
    // std::thread copies its arguments, so cref passes the share itself. The shares and everything
    // the lambda refers to stay alive because the helpers are joined before this method goes on.
    for (size_t t = 1; t < shares.size(); ++t)
        helpers.emplace_back(readShare, std::cref(shares[t]));
    readShare(shares[0]);
    for (std::thread &helper : helpers)
        helper.join();
    auto snapshot = std::make_shared<TreeSnapshot>();
    snapshot->root = m_looks.root;
    snapshot->exists = m_looks.exists;
    for (size_t k = 0; k < count; ++k) {
        if (!good[k])
            return nullptr;
        // A copy, so the looks stay as they are for whoever holds a reference to them. at() finds
        // the name, since open() added the folder and its section together.
        FolderState folder = m_looks.folders.at(m_sections[k].folderName);
        folder.items = std::move(items[k]);
        snapshot->folders.emplace(folder.name, std::move(folder));
    }
    return snapshot;
}

// For callers that do not need the looks early. The index file is closed on return, which the
// snapshot survives because its values were copied out of the mapping.
std::shared_ptr<TreeSnapshot> readTreeIndex(const QString &path, const QString &root)
{
    const std::unique_ptr<TreeIndexFile> file = TreeIndexFile::open(path, root);
    return file ? file->readItems() : nullptr;
}

} // namespace km::syscal
