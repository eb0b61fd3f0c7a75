/*
 * Supplies the default value of the settings, keeps stored settings within range at start-up,
 * imports and exports settings files, and holds the installation identifier. initializeDefaults is
 * the entry point: it registers the defaults first, records the running version, corrects stored
 * values, then starts the identifier lookup on its own thread. Reads and writes of settings go
 * through the one controller from sharedGroupDefaults. Shared state sits behind separate locks:
 * g_stateLock for hooks and one-time flags, g_identifierLock for the identifier, g_lookupLock for
 * the count of running lookups. Callbacks and notifications run with these locks released.
 */
#include "settings/KMDefaultKeys.h"

#include <functional>

#include "BuildConfig.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/PropertyList.h"
#include "platform/keychain/SecretStore.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QUuid>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Guards g_zoneProvider, g_reloadObserver, g_versionRecorded and g_sharedCacheReset. It is not
// recursive, so code holding it must not call localTimeZone or another function that takes it.
std::mutex g_stateLock;
// Empty means the system zone; localTimeZone copies it under the lock before calling it.
std::function<QTimeZone()> g_zoneProvider;

// The per-installation identifier of this run.
struct IdentifierState {
    // Set as soon as a value is chosen, even when storing it fails, so the identifier cannot
    // change within a run.
    bool made = false;
    // True only when the keychain holds the value, either read from there or just stored there.
    bool persistent = false;
    QString value;
    QString service = KMDefaultKeys::kIdentifierService;
    // Limits the keyring notification to one per run; the log line is still written for each
    // problem.
    bool problemReported = false;
    std::function<km::keychain::ReadResult(const QString &, const QString &)> reader; // tests only
    std::function<km::Error(const QString &, const QString &, const QString &)> writer; // tests only
};
// Callers must hold g_identifierLock for as long as they use the returned reference.
IdentifierState &identifier()
{
    static IdentifierState s;
    return s;
}
// Held during the keychain read and write, so a second caller waits for the first result instead
// of making a second identifier. If the keyring is prompting, that caller waits as long as the
// prompt does.
std::mutex g_identifierLock;

// The start-up lookup of the identifier runs on a thread of its own, so a keyring prompt never
// holds the main thread; tests wait for it before they reset. The lock and its condition are
// never destroyed: a lookup still running when the process exits signals them after main().
std::mutex &g_lookupLock = *new std::mutex;
std::condition_variable &g_lookupDone = *new std::condition_variable;
// Guarded by g_lookupLock. It is raised before the thread starts and lowered when the lookup has
// finished.
int g_lookupsRunning = 0;

// Must not be called with g_identifierLock held: the lookup needs that lock to finish, so the wait
// would never end.
void waitForIdentifierLookup()
{
    std::unique_lock l(g_lookupLock);
    g_lookupDone.wait(l, [] { return g_lookupsRunning == 0; });
}

// Zero means not registered yet. The check on it keeps a second initializeDefaults from adding a
// second observer.
km::NotificationCenter::Token g_reloadObserver = 0;
bool g_versionRecorded = false;

// Builds the map by including the key list inside the function body, with the macros below turning
// each entry into an insert. A new fixed default is therefore added in the key list, not here.
QVariantMap fixedDefaults()
{
#define INT_(x) QVariant(qint64(x))
#define BOOL_(x) QVariant(bool(x))
#define REAL_(x) QVariant(double(x))
#define STR_(x) QVariant(QString::fromUtf8(x))
#define DISTANT_PAST_ QVariant::fromValue(km::Date::distantPast())
// QByteArray("") is empty but not null, so the default is a real, zero-length data value.
#define DATA_EMPTY_ QVariant(QByteArray(""))
#define ARRAY_EMPTY_ QVariant(QVariantList())
// Goes through QVariant to turn the QStringList into a QVariantList, so that string arrays have
// the same list type as the other array defaults.
#define STRINGS_(...) QVariant(QVariant(QStringList{__VA_ARGS__}).toList())
#define DICT_EMPTY_ QVariant(QVariantMap())
#define DICT_(...) QVariant(QVariantMap(__VA_ARGS__))
#define RGBA_(r, g, b, a) QVariant(KMDefaultKeys::arrayForRedGreenBlueAlpha(r, g, b, a))
// Stored as the single-precision numbers nearest to those written.
#define RGBA_F_(r, g, b, a) QVariant(KMDefaultKeys::arrayForRedGreenBlueAlpha(float(r), float(g), float(b), float(a)))
#define KM_DEFAULT_KEY(name, type, dflt) d.insert(QStringLiteral(#name), dflt);
// Expands to nothing, so a computed key is absent from this map; defaultDictionary adds such
// values itself.
#define KM_COMPUTED_KEY(name, type)
#define KM_KEY_WITHOUT_DEFAULT(name, type)
    QVariantMap d;
#include "settings/KMDefaultKeyList.h"
    return d;
#undef KM_DEFAULT_KEY
#undef KM_COMPUTED_KEY
#undef KM_KEY_WITHOUT_DEFAULT
#undef INT_
#undef BOOL_
#undef REAL_
#undef STR_
#undef DISTANT_PAST_
#undef DATA_EMPTY_
#undef STRINGS_
#undef ARRAY_EMPTY_
#undef DICT_EMPTY_
#undef DICT_
#undef RGBA_
#undef RGBA_F_
}

// Each key here needs a fixed default in the key list: setColorDefaultsInDictionary would insert
// an invalid QVariant for one that has none.
const QStringList &backgroundColourKeys()
{
    static const QStringList keys = {
        QStringLiteral("KMColorWorkHours"),     QStringLiteral("KMColorToday"),         QStringLiteral("KMColorWeekends"),
        QStringLiteral("KMColorWeekdays"),      QStringLiteral("KMMonthColorWeekends"), QStringLiteral("KMMonthColorWeekdays"),
        QStringLiteral("KMMonthColorOther"),    QStringLiteral("KMYearOddColor"),       QStringLiteral("KMYearEvenColor"),
    };
    return keys;
}

// Builds one dictionary per section, in table order. The same list serves as the default for both
// the KMTodayViewSections and KMTodaySidebarViewSections settings.
QVariantList defaultFocusSections()
{
    struct S { const char *id; bool on; };
    static const S sections[] = {
        {"KMTodayShowWeather", true},       {"KMTodayShowEvents", true},        {"KMTodayShowDueTasks", true},
        {"KMTodayShowOverdueTasks", true},  {"KMTodayShowInProgress", false},   {"KMTodayShowTaskStarting", false},
        {"KMTodayShowNextActions", false},  {"KMTodayShowStarredTasks", false}, {"KMTodayShowCompletedTasks", false},
        {"KMTodayShowMeetings", true},      {"KMTodayShowNotes", false},        {"KMTodayShowAlarms", false},
    };
    QVariantList list;
    for (const S &s : sections)
        list.append(QVariantMap{
            {QStringLiteral("KMTodayViewSectionTypeKey"), QStringLiteral("KMTodayViewSectionTypeStandard")},
            {QStringLiteral("KMTodayViewSectionIDKey"), QString::fromLatin1(s.id)},
            {QStringLiteral("KMTodayViewSectionEnabledKey"), s.on},
        });
    return list;
}

// Keys "1" (Monday) to "5" (Friday): today at hour:00:00 in the local zone.
QVariantMap workHours(int hour)
{
    const QTimeZone zone = KMDefaultKeys::localTimeZone();
    // The date is taken after converting to the zone, because it can differ from the system's
    // date. At 23:30 UTC, a provider zone two hours ahead already has the next day.
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    // The value is a full point in time, not just an hour, so it depends on the day and the zone
    // in force when the defaults are built.
    const km::Date at = km::Date::fromQDateTime(QDateTime(today, QTime(hour, 0, 0), zone));
    QVariantMap m;
    for (int day = 1; day <= 5; ++day)
        m.insert(QString::number(day), QVariant::fromValue(at));
    return m;
}

// First weekday of the user's calendar, 1 = Sunday to 7 = Saturday.
int localeFirstWeekday()
{
    const int qtDay = int(QLocale::system().firstDayOfWeek()); // 1 = Monday .. 7 = Sunday
    // Shifts Qt's numbering by one and wraps at the end: Monday 1 gives 2, Saturday 6 gives 7,
    // Sunday 7 gives 7 % 7 + 1 = 1.
    return qtDay % 7 + 1;
}

// The font is asked for only when a QGuiApplication exists, since a console or core-only process
// has none. pointSizeF gives -1 for a font sized in pixels, and that case also ends at 13.
double systemFontSize()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const double size = QGuiApplication::font().pointSizeF();
        if (size > 0)
            return size;
    }
    return 13.0;
}

void logIdentifierWarning()
{
    KM_LOG_WARN(QStringLiteral("[KMDefaultKeys appSpecificIdentifier] no Secret Service is available: the "
                               "per-installation identifier is kept for this run only and nothing secret is "
                               "stored; passwords stored in later runs cannot be read with it"));
}

// Rejects empty keys, keys over 256 UTF-16 units and keys with control, format or unassigned
// characters. As the loop sees single UTF-16 units, a character outside the basic plane shows up
// as two surrogates and is rejected too.
bool isMalformedKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 256)
        return true;
    for (QChar c : key)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.category() == QChar::Other_Surrogate || c.category() == QChar::Other_NotAssigned)
            return true;
    return false;
}

// The file the version record lives in.
QString versionRecordPath()
{
    // The bundle identifier macro must expand to a plain string literal, because it is joined to
    // ".plist" at compile time.
    return km::appGroupContainerRoot() + QStringLiteral("/Library/Application Support/VersionTrack/") +
           QStringLiteral(ALMANDER_HELPER_BUNDLE_ID ".plist");
}

// 16 MiB, or 16,777,216 bytes. It is applied when a settings file is imported; exporting does not
// check it.
constexpr qint64 kMaxSettingsFileSize = 16 * 1024 * 1024;

} // namespace

KMDefaultKeys *KMDefaultKeys::sharedInstance()
{
    static KMDefaultKeys instance;
    return &instance;
}

KMSharedUserDefaultsController *KMDefaultKeys::sharedGroupDefaults()
{
    // Allocated once and never deleted, so an identifier lookup still running on its detached
    // thread at process exit can go on using it.
    static KMSharedUserDefaultsController *controller = new KMSharedUserDefaultsController();
    return controller;
}

QString KMDefaultKeys::appContainerName() { return km::appGroupIdentifier(); }
QString KMDefaultKeys::defaultsContainerName() { return km::appGroupIdentifier(); }

// Values 0 to 6 come from a table built on the first call; any other number, negative ones
// included, gets a new QVariant of the same qint64 type.
QVariant KMDefaultKeys::sharedNumber(int n)
{
    static const QVariant numbers[7] = {qint64(0), qint64(1), qint64(2), qint64(3), qint64(4), qint64(5), qint64(6)};
    return n >= 0 && n < 7 ? numbers[n] : QVariant(qint64(n));
}

QVariantList KMDefaultKeys::arrayForRedGreenBlueAlpha(double red, double green, double blue, double alpha)
{
    return {red, green, blue, alpha};
}

// Overwrites the background colour entries already in the dictionary and leaves the other entries
// alone. The fixed map is built once and kept, as it does not depend on settings or the clock.
void KMDefaultKeys::setColorDefaultsInDictionary(QVariantMap &dictionary)
{
    static const QVariantMap fixed = fixedDefaults();
    for (const QString &k : backgroundColourKeys())
        dictionary.insert(k, fixed.value(k));
}

// Starts from the fixed defaults and then inserts the values that depend on the clock, the locale,
// the font or a setting. Later inserts replace earlier ones, so the order matters if a key appears
// twice.
QVariantMap KMDefaultKeys::defaultDictionary()
{
    QVariantMap d = fixedDefaults();
    d.insert(QStringLiteral("KMWorkHoursStartTimeDictionary"), workHours(8));
    d.insert(QStringLiteral("KMWorkHoursEndTimeDictionary"), workHours(17));
    const QVariant setup = sharedGroupDefaults()->valueForKey(QStringLiteral("KMWeekViewSetup"));
    // This default follows the KMWeekViewSetup value at the time of the call: 1 gives 2, anything
    // else gives 0. A later change of that setting does not alter a map already registered.
    d.insert(QStringLiteral("KMFirstDayOfWeekView"), qint64(km::settings::integerValue(setup) == 1 ? 2 : 0));
    const qint64 first = localeFirstWeekday();
    d.insert(QStringLiteral("KMFirstDayOfDaysView"), first);
    d.insert(QStringLiteral("KMFirstDayOfMonthView"), first);
    d.insert(QStringLiteral("KMFirstDayOfLandscapeView"), first);
    d.insert(QStringLiteral("KMNoteEditorTextSize"), systemFontSize());
    d.insert(QStringLiteral("KMTaskBuiltInCalendarColor"), km::Color::calibratedRGB(0, 0, 0, 1).stringFromColor());
    d.insert(QStringLiteral("KMTodayViewSections"), defaultFocusSections());
    d.insert(QStringLiteral("KMTodaySidebarViewSections"), defaultFocusSections());
    setColorDefaultsInDictionary(d);
    return d;
}

// Returns none unless the stored array has exactly four entries and all are numbers. The result is
// in device RGB, while Color::colorWithArray gives calibrated RGB, so isEqualToColor does not
// match the two even when their components agree. Components are passed on without clamping here.
std::optional<km::Color> KMDefaultKeys::colorForKey(const QString &key)
{
    const QVariantList a = sharedGroupDefaults()->arrayForKey(key);
    if (a.size() != 4)
        return std::nullopt;
    for (const QVariant &v : a)
        if (!km::settings::isNumber(v))
            return std::nullopt;
    return km::Color::deviceRGB(a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble());
}

// Maps a stored 8 to 1, returns 0 to 7 as they are, and falls back to the locale for anything
// else. So 3 gives 3, while -1 and 9 both give the locale's first weekday.
int KMDefaultKeys::firstDayOfMonthView()
{
    const qint64 v = sharedGroupDefaults()->integerForKey(QStringLiteral("KMFirstDayOfMonthView"));
    if (v == 8)
        return 1;
    if (v < 0 || v > 8)
        return localeFirstWeekday();
    return int(v);
}

void KMDefaultKeys::initializeDefaults()
{
    // Called only to build the number table early; the result is not used.
    sharedNumber(0);
    KMSharedUserDefaultsController *defaults = sharedGroupDefaults();
    // Must come before the range checks below, which read settings through the same controller and
    // should see the defaults for keys the user has not set.
    defaults->registerDefaults(defaultDictionary());
    sharedInstance()->checkVersionTrackAndMigrateSettingsIfNecessary();

    // Values above 2 go back to 0, and the corrected value is written to the settings rather than
    // just used for this run.
    if (defaults->integerForKey(QStringLiteral("KMWeekViewSetup")) > 2)
        defaults->setIntegerForKey(0, QStringLiteral("KMWeekViewSetup"));
    // Forces the mode to 1 whatever was stored. The comparison avoids a write when it already is
    // 1.
    if (defaults->integerForKey(QStringLiteral("KMTaskHierarchyMode")) != 1)
        defaults->setIntegerForKey(1, QStringLiteral("KMTaskHierarchyMode"));
    const qint64 length = defaults->integerForKey(QStringLiteral("KMCalendarItemDisplayLength"));
    if (length < 0 || length > 3)
        defaults->setIntegerForKey(0, QStringLiteral("KMCalendarItemDisplayLength"));

    lookUpAppSpecificIdentifierInBackground();

    {
        std::lock_guard l(g_stateLock);
        if (!g_reloadObserver)
            g_reloadObserver = km::NotificationCenter::defaultCenter().observe(
                QStringLiteral("KMReloadSettings"), nullptr, [](const km::Notification &) { settingsChanged(); });
    }
    // Reads the logging mask here directly, since the observer above only acts on later reloads.
    _loadLoggingLevels();
}

// Returns at once; the result stays in the identifier state, where later appSpecificIdentifier
// calls find it.
void KMDefaultKeys::lookUpAppSpecificIdentifierInBackground()
{
    {
        std::lock_guard l(g_lookupLock);
        // Counted before the thread exists, so a wait that begins right after this function
        // returns cannot see zero and miss the lookup.
        ++g_lookupsRunning;
    }
    std::thread([] {
        // The value is dropped on purpose: the call fills the shared state. It runs before
        // g_lookupLock is taken, so a slow keyring does not block that lock.
        appSpecificIdentifier();
        std::lock_guard l(g_lookupLock);
        --g_lookupsRunning;
        g_lookupDone.notify_all();
    }).detach();
}

namespace
{

// Once a run: a keyring that refused or did not answer is logged and posted, so the program can
// tell the user what does not work until it is unlocked.
void reportKeyringProblem(IdentifierState &st, const QString &what, bool &post)
{
    KM_LOG_WARN(QStringLiteral("[KMDefaultKeys appSpecificIdentifier] %1; sync account passwords are not stored "
                               "until the keyring is unlocked")
                    .arg(what));
    if (st.problemReported)
        return;
    st.problemReported = true;
    post = true;
}

// The identifier of this run, under g_identifierLock; postProblem tells the caller to post the
// keyring notification once the lock is released.
QString lookUpIdentifierLocked(IdentifierState &st, bool &postProblem)
{
    // Later calls end here without touching the keychain, also after a failed store. A failed read
    // or write is tried again only in a new run.
    if (st.made)
        return st.value;

    const QString account = KMDefaultKeys::kIdentifierAccount;
    const km::keychain::ReadResult stored =
        st.reader ? st.reader(st.service, account) : km::keychain::readGenericPassword(st.service, account);
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    const QString legacy = defaults->stringForKey(QStringLiteral("uniqueIdentifier"));
    // The keychain item wins over a copy in the settings. An empty secret does not count as an
    // identifier and falls through to the code below.
    if (stored.found() && !stored.secret.isEmpty()) {
        st.value = stored.secret;
        st.persistent = true;
        st.made = true;
        // An older copy in the settings is a secret in the clear: drop it once the keychain has it.
        if (!legacy.isEmpty()) {
            // The settings copy is removed only when it equals the keychain value. A differing
            // copy stays, because it may be the only record of an identifier used earlier.
            if (legacy == st.value)
                defaults->removeObjectForKey(QStringLiteral("uniqueIdentifier"));
            else
                KM_LOG_WARN(QStringLiteral("[KMDefaultKeys appSpecificIdentifier] the \"uniqueIdentifier\" setting "
                                           "differs from the keychain item; the keychain item is used"));
        }
        return st.value;
    }
    // These two errors are told apart because they lead to different steps: not found allows a
    // store, unavailable skips it and only logs. Any other error means an item may exist and must
    // not be overwritten.
    const bool notFound = stored.error.is(km::keychain::kErrorDomain, km::keychain::NotFound);
    const bool unavailable = stored.error.is(km::keychain::kErrorDomain, km::keychain::Unavailable);

    // Reusing the settings copy keeps secrets encrypted with it readable, and it is how a value
    // left waiting by an earlier run reaches the keychain. Only without one is a new UUID made, in
    // upper case and without braces.
    if (!legacy.isEmpty()) {
        st.value = legacy;
        KM_LOG_VERBOSE(QStringLiteral("[KMDefaultKeys appSpecificIdentifier] taking the identifier from the settings"));
    } else {
        st.value = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        KM_LOG_VERBOSE(QStringLiteral("[KMDefaultKeys appSpecificIdentifier] made a new identifier"));
    }
    st.made = true;
    if (unavailable) {
        logIdentifierWarning();
        return st.value;
    }
    if (stored.error && !notFound) {
        // The item may exist but could not be read (locked, refused): storing a new identifier over
        // it would make every secret encrypted with the old one unreadable.
        reportKeyringProblem(st, QStringLiteral("the keychain item could not be read (%1); the identifier is kept "
                                                "for this run only and the item is left as it is")
                                     .arg(stored.error.toString()),
                             postProblem);
        return st.value;
    }
    const QString label = QStringLiteral("DesktopAlmander installation identifier");
    // Reached only when the read gave no error or reported that no item exists, so this cannot
    // replace an item that was merely locked.
    const km::Error e = st.writer ? st.writer(st.service, account, st.value)
                                  : km::keychain::storeGenericPassword(st.service, account, st.value, label);
    if (e) {
        // No item exists and none could be made (a cancelled or locked keyring). The identifier
        // waits in the settings, with nothing encrypted with it, until a later run can store it.
        if (legacy.isEmpty())
            defaults->setObjectForKey(st.value, QStringLiteral("uniqueIdentifier"));
        reportKeyringProblem(st, QStringLiteral("the identifier could not be stored (%1); it waits until the "
                                                "keyring can store it")
                                     .arg(e.toString()),
                             postProblem);
        return st.value;
    }
    st.persistent = true;
    // Removed only after the keychain store succeeded; removing it earlier could lose the sole
    // copy if the store failed.
    if (!legacy.isEmpty())
        defaults->removeObjectForKey(QStringLiteral("uniqueIdentifier"));
    return st.value;
}

} // namespace

QString KMDefaultKeys::appSpecificIdentifier()
{
    bool postProblem = false;
    QString value;
    {
        std::lock_guard l(g_identifierLock);
        value = lookUpIdentifierLocked(identifier(), postProblem);
    }
    // Posted after the lock is released, since an observer that asks for the identifier during the
    // post would otherwise deadlock on the non-recursive mutex.
    if (postProblem)
        km::NotificationCenter::defaultCenter().post(kKeyringProblemNotification);
    return value;
}

bool KMDefaultKeys::isAppSpecificIdentifierPersistent()
{
    // Makes sure the lookup has been done, because persistent is false until then. The lock is
    // taken afterwards, as that call takes it too.
    appSpecificIdentifier();
    std::lock_guard l(g_identifierLock);
    return identifier().persistent;
}

// Passes the KMLogging bits to the logger and logs the names of the topics that are on. A mask of
// 0 turns the five names into empty strings.
void KMDefaultKeys::_loadLoggingLevels()
{
    const int mask = int(sharedGroupDefaults()->integerForKey(QStringLiteral("KMLogging")));
    km::log::setTopicMask(mask);
    auto name = [mask](int bit, const char *text) { return (mask & bit) ? QString::fromLatin1(text) : QString(); };
    KM_LOG_INFO(QStringLiteral("Logging Settings: %1 %2 %3 %4 %5")
                    .arg(name(km::log::Sync, "Sync"), name(km::log::Alarms, "Alarms"),
                         name(km::log::DebugOnly, "DebugOnly"), name(km::log::RecurrenceOnly, "RecurrenceOnly"),
                         name(km::log::EK, "EK")));
}

void KMDefaultKeys::settingsChanged()
{
    // The reload comes first so that the logging mask is read from the new values, not the old
    // ones.
    sharedGroupDefaults()->reloadSettings();
    _loadLoggingLevels();
}

// Keeps two parallel lists, versions and builds, where entries at the same index belong together.
// With 1.0 and build 10 last, starting 1.0 build 11 appends to both, giving 1.0, 1.0 and 10, 11.
// Starting the same pair again writes nothing.
void KMDefaultKeys::checkVersionTrackAndMigrateSettingsIfNecessary()
{
    {
        std::lock_guard l(g_stateLock);
        if (g_versionRecorded)
            return;
        // Set before the work is done, so the check runs once per process and a failed write is
        // not tried again until the next run.
        g_versionRecorded = true;
    }
    const QString path = versionRecordPath();
    const QString version = QStringLiteral(ALMANDER_VERSION), build = QStringLiteral(ALMANDER_BUILD);
    QVariantMap record;
    if (QFile::exists(path)) {
        const QVariant v = km::PropertyList::readFile(path);
        // A file that is missing or does not hold a dictionary leaves the record empty, and a new
        // history starts. Other entries of a readable record are kept and written back.
        if (v.typeId() == QMetaType::QVariantMap)
            record = v.toMap();
    }
    QVariantList versions = record.value(QStringLiteral("versions")).toList();
    QVariantList builds = record.value(QStringLiteral("builds")).toList();
    if (!versions.isEmpty() && versions.last().toString() == version && !builds.isEmpty() &&
        builds.last().toString() == build)
        return;
    versions.append(version);
    builds.append(build);
    record.insert(QStringLiteral("versions"), versions);
    record.insert(QStringLiteral("builds"), builds);
    QDir().mkpath(QFileInfo(path).absolutePath());
    km::Error e;
    if (!km::PropertyList::writeFile(path, record, &e))
        KM_LOG_WARN(QStringLiteral("[KMDefaultKeys] version record not written: %1").arg(e.toString()));
}

void KMDefaultKeys::observeValueForKeyPath(const QString &keyPath)
{
    // Compares the end of the path, so a prefixed form such as "values.KMLogging" matches as well.
    if (keyPath.endsWith(QLatin1String("KMLogging")))
        settingsChanged();
}

// --- Settings file ---

QStringList KMDefaultKeys::PrefKeysForArraySyncableOnly(const QVariantList &sections, bool syncableOnly)
{
    QStringList result;
    for (const QVariant &section : sections) {
        const QVariantList content = section.toMap().value(QStringLiteral("content")).toList();
        for (const QVariant &itemValue : content) {
            const QVariantMap item = itemValue.toMap();
            const QVariant key = item.value(QStringLiteral("defaultKey"));
            if (key.typeId() == QMetaType::QString && !result.contains(key.toString())) {
                if (!syncableOnly || km::settings::boolValue(item.value(QStringLiteral("isSyncable"))))
                    result.append(key.toString());
            }
            const QVariant root = item.value(QStringLiteral("Root"));
            if (root.typeId() == QMetaType::QVariantList)
                result.append(PrefKeysForArraySyncableOnly(root.toList(), syncableOnly));
        }
    }
    return result;
}

QVariantList KMDefaultKeys::settingsDescription()
{
    // Parsed once per process. A failure is cached too, as an empty list, and then a conditional
    // import accepts just the names PrefKeysForSettings adds itself.
    static const QVariantList description = [] {
        QFile f(QStringLiteral(":/Settings.plist"));
        if (!f.open(QIODevice::ReadOnly)) {
            KM_LOG_ERROR(QStringLiteral("[KMDefaultKeys] the settings description resource is missing"));
            return QVariantList();
        }
        km::Error e;
        const QVariant v = km::PropertyList::fromXml(f.readAll(), &e);
        if (v.typeId() != QMetaType::QVariantList) {
            KM_LOG_ERROR(QStringLiteral("[KMDefaultKeys] the settings description resource is unreadable: %1")
                             .arg(e.toString()));
            return QVariantList();
        }
        return v.toList();
    }();
    return description;
}

QStringList KMDefaultKeys::PrefKeysForSettings()
{
    QStringList keys = PrefKeysForArraySyncableOnly(settingsDescription(), false);
    // These keys are added by hand to those found in the settings description. Being listed does
    // not make a key importable: uniqueIdentifier is here, yet the import drops it as a secret
    // first.
    keys << QStringLiteral("uniqueIdentifier") << QStringLiteral("KMWorkHoursStartTimeDictionary")
         << QStringLiteral("KMWorkHoursEndTimeDictionary") << QStringLiteral("KMOwnerContactIdentifier")
         << QStringLiteral("KMOwnerName") << QStringLiteral("KMOwnerEmail") << QStringLiteral("KMTabOrder")
         << QStringLiteral("KMVisibleTabs") << QStringLiteral("KMAudioVolumeDefault")
         << QStringLiteral("KMDaysTimeLineCount") << QStringLiteral("KMDayViewTimeLineHeight")
         << QStringLiteral("KMDefaultTagsEvent") << QStringLiteral("KMDefaultTagsTasks")
         << QStringLiteral("KMForceSettingsSyncKey") << QStringLiteral("DefaultEncTest");
    return keys;
}

// Matched against the start of the key and case-sensitive. Import drops such keys without counting
// or logging them.
const QStringList &KMDefaultKeys::skippedImportPrefixes()
{
    static const QStringList prefixes = {QStringLiteral("com.apple."), QStringLiteral("KMCrashReporter"),
                                         QStringLiteral("WebKit"), QStringLiteral("NS"), QStringLiteral("Apple")};
    return prefixes;
}

// Decides what stays out of both import and export. The words match anywhere in the key in any
// case, so a key like "MailOAuthState" counts as secret. A new key that holds a secret needs one
// of these words in its name or its own test above; uniqueIdentifier has such a test because none
// of the words occurs in it.
bool KMDefaultKeys::isSecretKey(const QString &key)
{
    if (key == QLatin1String("uniqueIdentifier") || key == QLatin1String("KMLaunchPassword"))
        return true;
    static const char *const words[] = {"password", "passwd", "passphrase", "credential", "secret",
                                        "token",    "oauth",  "apikey",     "api_key",    "privatekey"};
    const QString lower = key.toLower();
    for (const char *w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}

// Filters the file's entries one by one, then stores the accepted ones in a single call. With
// conditionally set, only keys from PrefKeysForSettings pass; without it, unknown but well-formed
// keys pass too. Skipped entries do not make the import fail: the result is true even if nothing
// was left to store.
bool KMDefaultKeys::importSettingsFileConditionally(const QString &path, bool conditionally)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        KM_LOG_WARN(QStringLiteral("Settings File %1 could not be found").arg(path));
        return false;
    }
    const QStringList accepted = PrefKeysForSettings();
    km::Error error;
    km::PropertyListLimits limits;
    // The limit is handed to the reader, so an oversized file comes back as TooLargeError and gets
    // its own message below.
    limits.maximumBytes = kMaxSettingsFileSize;
    const QVariant root = km::PropertyList::readFile(path, &error, limits);
    if (error.is(km::PropertyList::kErrorDomain, km::PropertyList::TooLargeError)) {
        KM_LOG_ERROR(QStringLiteral("[KMDefaultKeys importSettingsFile:] %1 is too large for a settings file (%2)")
                         .arg(path, error.localizedDescription()));
        return false;
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        KM_LOG_ERROR(QStringLiteral("[KMDefaultKeys importSettingsFile:] %1 is not a settings file (%2); nothing imported")
                         .arg(path, error ? error.toString() : QStringLiteral("the root is not a dictionary")));
        notifyAppChangesForSettingsImport();
        return false;
    }
    const QVariantMap settings = root.toMap();
    QList<QPair<QString, QVariant>> values;
    int skippedSecrets = 0, skippedOther = 0;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const QString &key = it.key();
        bool skip = false;
        for (const QString &p : skippedImportPrefixes())
            if (key.startsWith(p))
                skip = true;
        if (skip)
            continue;
        // Tested before the accepted list, so a secret key is refused even when the list names it,
        // and in both import modes.
        if (isSecretKey(key)) {
            ++skippedSecrets;
            continue;
        }
        if (isMalformedKey(key) || (conditionally && !accepted.contains(key))) {
            ++skippedOther;
            continue;
        }
        const km::settings::KeyInfo *keyType = km::settings::keyInfo(key);
        // The type is checked only for keys with a known type; keyInfo gives null for others, and
        // their values are taken as they are.
        if (keyType && !km::settings::valueFitsType(it.value(), keyType->type)) {
            KM_LOG_WARN(QStringLiteral("[KMDefaultKeys importSettingsFile:] %1 in %2 is not a %3: not imported")
                            .arg(key, path, QLatin1String(km::settings::keyTypeName(keyType->type))));
            continue;
        }
        values.append({key, it.value()});
    }
    if (skippedSecrets)
        KM_LOG_INFO(QStringLiteral("[KMDefaultKeys importSettingsFile:] %1 secret key(s) in %2 were not imported")
                        .arg(skippedSecrets)
                        .arg(path));
    if (skippedOther)
        KM_LOG_INFO(QStringLiteral("[KMDefaultKeys importSettingsFile:] %1 unknown key(s) in %2 were skipped")
                        .arg(skippedOther)
                        .arg(path));
    bool written = true;
    // An empty list skips the write and still counts as success.
    if (!values.isEmpty() && !sharedGroupDefaults()->setObjectsForKeys(values)) {
        KM_LOG_ERROR(QStringLiteral("[KMDefaultKeys importSettingsFile:] the imported settings could not be written "
                                    "to the settings file; they hold for this run only"));
        written = false;
    }
    notifyAppChangesForSettingsImport();
    return written;
}

void KMDefaultKeys::notifyAppChangesForSettingsImport() { settingsChanged(); }

// Both export paths use this map, so the secret filter cannot be bypassed by choosing one of them.
QVariantMap KMDefaultKeys::settingsForExport()
{
    QVariantMap m = sharedGroupDefaults()->dictionaryRepresentation();
    for (auto it = m.begin(); it != m.end();) {
        if (isSecretKey(it.key()))
            it = m.erase(it);
        else
            ++it;
    }
    return m;
}

QByteArray KMDefaultKeys::settingsFileData(km::Error *error)
{
    return km::PropertyList::toXml(settingsForExport(), error);
}

bool KMDefaultKeys::exportSettingsFile(const QString &path, km::Error *error)
{
    return km::PropertyList::writeFile(path, settingsForExport(), error);
}

// --- Hooks ---

void KMDefaultKeys::setLocalTimeZoneProvider(std::function<QTimeZone()> provider)
{
    std::lock_guard l(g_stateLock);
    g_zoneProvider = std::move(provider);
}

QTimeZone KMDefaultKeys::localTimeZone()
{
    std::function<QTimeZone()> p;
    {
        std::lock_guard l(g_stateLock);
        // Copied so that the provider runs without the lock and may itself call code that takes
        // g_stateLock.
        p = g_zoneProvider;
    }
    if (p) {
        const QTimeZone z = p();
        // An invalid zone from the provider is ignored, and the system zone is used as if no
        // provider were set.
        if (z.isValid())
            return z;
    }
    return QTimeZone::systemTimeZone();
}

namespace {
// Guarded by g_stateLock; empty means there is nothing to reset.
std::function<void()> g_sharedCacheReset;
}

// The settings that resetAppearance removes. A new appearance setting must be added here, or it
// keeps the user's value after a reset.
const QStringList &KMDefaultKeys::appearanceKeys()
{
    static const QStringList keys = {
        QStringLiteral("KMCalendarColorDisplay"), QStringLiteral("KMCalendarColorTaskDisplay"),
        QStringLiteral("KMPastDueStyle"), QStringLiteral("KMFontSize"), QStringLiteral("KMDayViewFontSize"),
        QStringLiteral("KMMonthCellFontSize"), QStringLiteral("KMColorTaskOverdue"), QStringLiteral("KMColorToday"),
        QStringLiteral("KMColorWorkHours"), QStringLiteral("KMColorWeekdays"), QStringLiteral("KMColorWeekends"),
        QStringLiteral("KMMonthColorWeekdays"), QStringLiteral("KMMonthColorWeekends"),
        QStringLiteral("KMMonthColorOther"), QStringLiteral("KMMonthColorMonthHeader"),
        QStringLiteral("KMWeekViewFontSize"), QStringLiteral("KMDayViewAllDayCellFontSize"),
        QStringLiteral("KMDayViewNumberOfAllDayEventsShown"), QStringLiteral("KMTaskBuiltInCalendarColor"),
        QStringLiteral("KMCalPriorityColor_0_background"), QStringLiteral("KMCalPriorityColor_1_background"),
        QStringLiteral("KMCalPriorityColor_5_background"), QStringLiteral("KMCalPriorityColor_10_background"),
        QStringLiteral("KMCalPriorityColor_15_background"), QStringLiteral("KMCalPriorityColor_0_text"),
        QStringLiteral("KMCalPriorityColor_1_text"), QStringLiteral("KMCalPriorityColor_5_text"),
        QStringLiteral("KMCalPriorityColor_10_text"), QStringLiteral("KMCalPriorityColor_15_text"),
    };
    return keys;
}

void KMDefaultKeys::resetAppearance()
{
    KMSharedUserDefaultsController *defaults = sharedGroupDefaults();
    // One by one: each removal sends its refresh, stored or not, so the main application hears of
    // every key.
    for (const QString &key : appearanceKeys())
        defaults->removeObjectForKey(key);
    std::function<void()> reset;
    {
        std::lock_guard l(g_stateLock);
        reset = g_sharedCacheReset;
    }
    if (reset)
        reset();
    // Sent last, after the removals and the cache callback, so observers react to the finished
    // reset. The observer from initializeDefaults then reloads the settings.
    km::NotificationCenter::defaultCenter().post(QStringLiteral("KMReloadSettings"));
}

void KMDefaultKeys::setSharedCacheReset(std::function<void()> reset)
{
    std::lock_guard l(g_stateLock);
    g_sharedCacheReset = std::move(reset);
}

void KMDefaultKeys::resetForTesting()
{
    // Comes first, so that a background lookup cannot fill in the state after it has been cleared.
    waitForIdentifierLookup();
    {
        std::lock_guard l(g_identifierLock);
        // The service name outlives the reset, so a test's chosen service stays in use. The reader
        // and writer hooks do not, and must be set again afterwards.
        const QString service = identifier().service;
        identifier() = IdentifierState();
        identifier().service = service;
    }
    {
        std::lock_guard l(g_stateLock);
        // The version check can run again after this. g_reloadObserver is left alone, since its
        // observer is still registered.
        g_versionRecorded = false;
        g_zoneProvider = nullptr;
    }
    sharedGroupDefaults()->resetForTesting();
}

// Takes effect only if set before the run's first lookup, because a made identifier is returned
// without reading. An empty function brings back the real keychain read.
void KMDefaultKeys::setIdentifierReaderForTesting(
    std::function<km::keychain::ReadResult(const QString &service, const QString &account)> reader)
{
    std::lock_guard l(g_identifierLock);
    identifier().reader = std::move(reader);
}

// Used in place of the keychain store when no item was found; an error returned from it leads down
// the same path as a refused store.
void KMDefaultKeys::setIdentifierWriterForTesting(
    std::function<km::Error(const QString &service, const QString &account, const QString &secret)> writer)
{
    std::lock_guard l(g_identifierLock);
    identifier().writer = std::move(writer);
}

void KMDefaultKeys::waitForIdentifierLookupForTesting() { waitForIdentifierLookup(); }

// An empty name restores the default service. An identifier already made is kept, so this too
// belongs before the first lookup.
void KMDefaultKeys::setIdentifierServiceForTesting(const QString &service)
{
    std::lock_guard l(g_identifierLock);
    identifier().service = service.isEmpty() ? kIdentifierService : service;
}
