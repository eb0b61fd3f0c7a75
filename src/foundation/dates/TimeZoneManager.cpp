/*
 * Turns the zone ids Qt reports into one picker list per process and hands out copies of it. The
 * first caller builds the list while other callers wait, and storeList publishes it under a mutex.
 * A reset empties the list and leaves the rebuilding to a pool thread. The two functions at the
 * end work on zones alone and use none of this state.
 */
#include "foundation/dates/TimeZoneManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThreadPool>
#include <QTimeZone>
#include <mutex>

namespace {

struct RegionState {
    std::mutex mutex;          // guards list and built
    // Taken before mutex wherever both are held, so the two locks cannot deadlock.
    std::mutex buildMutex;     // one first build at a time
    QVariantList list;
    bool hasList = false;
    // Stays true after resetRegionsArray(), so it does not mean that a list is there; hasList
    // tells that.
    bool built = false;        // the first build has run
};

RegionState &regions()
{
    static RegionState s;
    return s;
}

QString alternateName(const QString &name)
{
    // The first slash splits: "America/Argentina/Buenos_Aires" gives "Argentina/Buenos_Aires -
    // America".
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return name;
    return QStringLiteral("%1 - %2").arg(name.mid(slash + 1), name.left(slash));
}

void storeList(QVariantList list)
{
    RegionState &s = regions();
    std::lock_guard lock(s.mutex);
    s.list = std::move(list);
    s.hasList = true;
    s.built = true;
}

} // namespace

QVariantList TimeZoneManager::buildRegionsArray()
{
    QVariantList list;
    list.reserve(50);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QByteArray &id : QTimeZone::availableTimeZoneIds()) {
        if (id.isEmpty())
            continue;
        const QTimeZone zone(id);
        if (!zone.isValid())
            continue;
        const QString abbreviation = zone.abbreviation(now);
        if (abbreviation.isEmpty())
            continue;
        const QString name = QString::fromUtf8(id);
        list.append(QVariantMap{{QStringLiteral("name"), name},
                                {QStringLiteral("timeZoneName"), name},
                                {QStringLiteral("abbrevName"), abbreviation},
                                {QStringLiteral("alternateName"), alternateName(name)}});
    }
    // Added whatever the loop found, so a built list is never empty and an empty one means a
    // reset.
    list.insert(0, QCoreApplication::translate("AlmanderCommon", "TZAutomatic"));
    return list;
}

void TimeZoneManager::_generateRegionsArray() { storeList(buildRegionsArray()); }

QVariantList TimeZoneManager::getRegionsArray()
{
    RegionState &s = regions();
    {
        std::lock_guard lock(s.mutex);
        if (s.built)
            return s.hasList ? s.list : QVariantList();
    }
    std::lock_guard build(s.buildMutex);
    {
        std::lock_guard lock(s.mutex);
        // Another thread may have finished the build while this one waited for buildMutex.
        if (s.built)
            return s.hasList ? s.list : QVariantList();
    }
    QVariantList list = buildRegionsArray();
    storeList(list);
    return list;
}

QVariantList TimeZoneManager::getRegionsArrayWithoutAutomaticOption()
{
    QVariantList list = getRegionsArray();
    if (!list.isEmpty())
        list.removeFirst();
    return list;
}

void TimeZoneManager::prepareTimeZones()
{
    QThreadPool::globalInstance()->start([] { getRegionsArray(); }, priorityToUse());
}

void TimeZoneManager::resetRegionsArray()
{
    {
        RegionState &s = regions();
        std::lock_guard lock(s.mutex);
        s.list.clear();
        s.hasList = false;
        // Makes readers return an empty list at once instead of building on their own thread.
        s.built = true;
    }
    // getRegionsArray() would not do here, because it sees built set and returns without building.
    QThreadPool::globalInstance()->start([] { _generateRegionsArray(); }, priorityToUse());
}

void TimeZoneManager::resetForTesting()
{
    RegionState &s = regions();
    // Waits for a first build running in getRegionsArray(), which would otherwise store its list
    // after this reset.
    std::lock_guard build(s.buildMutex);
    std::lock_guard lock(s.mutex);
    s.list.clear();
    s.hasList = false;
    s.built = false;
}

QString tornel_shortName(const km::TimeZone &zone)
{
    QString name = zone.name();
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

bool sameOffsetAsTimeZoneForDate(const km::TimeZone &zone, const km::TimeZone &other, km::Date date)
{
    // Holds for this instant only: Europe/Paris and Africa/Lagos agree in January (3600) but not
    // in July (7200 and 3600).
    return zone.secondsFromGMT(date.seconds()) == other.secondsFromGMT(date.seconds());
}
