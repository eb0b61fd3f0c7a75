#include "weather/LVWeatherController.h"

#include "app/AlmanderState.h"
#include "foundation/FileManagerExpanded.h"
#include "foundation/TornelBlockTimer.h"
#include "link/KMDistributedController.h"
#include "platform/base/AppGroupContainer.h"
#include "platform/base/BlockOperation.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/OperationQueue.h"
#include "platform/usernotify/UserNotificationCenter.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "app/CronTabController.h"
#include "weather/NimbraWeatherDownLoader.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kShowingKey = QStringLiteral("KMCalendarWeatherShowing");
const QString kPlacemarkKey = QStringLiteral("KMWeatherPlacemark");
const QString kLastRequestKey = QStringLiteral("KMWeatherLastRequestTime");

LVWeatherController *g_sharedController = nullptr;
bool g_hasRefreshTimer = false;
LVWeatherController::ProviderFactory g_providerFactory;
std::function<std::shared_ptr<NimbraWeatherDownLoader>()> g_downloaderSource;
std::function<void(const QString &)> g_usageEventHook;
double g_downloadDeadline = LVWeatherController::kDownloadDeadline;

// Lines written with the info flag when the logging level includes the debug flag.
void debugLine(const QString &text)
{
    if (km::log::isLogged(km::log::DebugMask))
        km::log::write(km::log::InfoMask, text);
}

KMSharedUserDefaultsController *defaults()
{
    return KMDefaultKeys::sharedGroupDefaults();
}

QString describe(const PlaceLocation &fix)
{
    // Coordinates only under the debug topic, rounded.
    const QString where = km::log::topicEnabled(km::log::DebugOnly)
        ? QString::asprintf("%.2f,%.2f ", fix.latitude, fix.longitude)
        : QString();
    return QStringLiteral("<%1+/- %2m at %3>").arg(where).arg(fix.horizontalAccuracy).arg(fix.timestamp.timeIntervalSinceReferenceDate());
}

std::shared_ptr<NimbraWeatherDownLoader> downloader()
{
    return g_downloaderSource ? g_downloaderSource() : NimbraWeatherDownLoader::sharedDownloader();
}

} // namespace

// --- Class operations ---

LVWeatherController *LVWeatherController::sharedWeather()
{
    if (!g_sharedController)
        g_sharedController = new LVWeatherController();
    return g_sharedController;
}

LVWeatherController *LVWeatherController::sharedIfMade()
{
    return g_sharedController;
}

void LVWeatherController::setProviderFactory(ProviderFactory factory)
{
    g_providerFactory = std::move(factory);
}

void LVWeatherController::setDownloaderSource(std::function<std::shared_ptr<NimbraWeatherDownLoader>()> source)
{
    g_downloaderSource = std::move(source);
}

void LVWeatherController::setDownloadDeadlineForTesting(double seconds)
{
    g_downloadDeadline = seconds > 0 ? seconds : kDownloadDeadline;
}

void LVWeatherController::setUsageEventHook(std::function<void(const QString &)> hook)
{
    g_usageEventHook = std::move(hook);
}

void LVWeatherController::resetSharedForTesting()
{
    delete g_sharedController;
    g_sharedController = nullptr;
    g_hasRefreshTimer = false;
}

void LVWeatherController::postWeatherReadyNotification()
{
    km::OperationQueue::mainQueue().addOperation(km::BlockOperation::create([] {
        km::NotificationCenter::defaultCenter().post(kReadyNotification, g_sharedController);
    }));
    KMDistributedController::sharedInstance()->sendDistributedNotificationXpcClosure(
        false, [](AlmanderMainXPCProtocol &main) { main.xpc_refreshWeather(); });
}

bool LVWeatherController::hasRefreshTimer()
{
    return g_hasRefreshTimer;
}

QString LVWeatherController::backgroundSessionIdentifier()
{
    return QStringLiteral("org.almander.helper.weather.backgroundsession");
}

// --- Start-up ---

LVWeatherController::LVWeatherController()
{
    m_lastRequestTime = defaults()->doubleForKey(kLastRequestKey);
    m_forcedPlacemark = readPlacemarkFromDefaults();
    debugLine(QStringLiteral("Weather:  Init; custom Search query: %1")
                  .arg(m_forcedPlacemark ? NimbraWeatherDownLoader::placeNameForDisplay(*m_forcedPlacemark)
                                         : QStringLiteral("(null)")));
    m_internetUsable = true;
    initLocationServices(false);
    m_locationUsable = false;
    m_fetching = false;
    if (QFile::exists(dataURL())) {
        {
            std::lock_guard lock(m_mutex);
            m_loading = true;
        }
        readCache();
    }
}

LVWeatherController::~LVWeatherController()
{
    KM_LOG_ERROR(QStringLiteral("!!!!!!!!!!!!!!!! WEATHER WAS DEALLOCED"));
    *m_alive = false;
    m_deadline.cancel();
    if (m_locationBlockTimer)
        m_locationBlockTimer->invalidate();
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        m_locationManager->setDelegate(nullptr);
    }
    if (g_sharedController == this)
        g_sharedController = nullptr;
}

QString LVWeatherController::dataURL()
{
    return QDir(km::appGroupContainerRoot()).filePath(kCacheFileName);
}

std::optional<Placemark> LVWeatherController::readPlacemarkFromDefaults()
{
    const QVariant value = defaults()->objectForKey(kPlacemarkKey);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray data = value.toByteArray();
    km::Error error;
    std::optional<Placemark> placemark;
    if (data.size() <= kMaximumPlacemarkBytes)
        placemark = Placemark::fromArchivedData(data, &error);
    if (!placemark || !placemark->location) {
        KM_LOG_ERROR(QStringLiteral("Weather: the stored place is damaged and is removed (%1)").arg(error.toString()));
        defaults()->removeObjectForKey(kPlacemarkKey);
        return std::nullopt;
    }
    return placemark;
}

void LVWeatherController::readCache()
{
    std::weak_ptr<bool> alive = m_alive;
    const QString path = dataURL();
    QThreadPool::globalInstance()->start([this, alive, path] {
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(NimbraWeatherDownLoader::kMaximumReplyBytes * 4);
        km::Error error;
        std::shared_ptr<NimbraWeatherData> report = NimbraWeatherData::unarchivedReport(bytes, &error);
        km::MainQueue::async([this, alive, report] {
            if (alive.lock())
                cacheReadEnded(report, !report);
        });
    });
}

void LVWeatherController::cacheReadEnded(const std::shared_ptr<NimbraWeatherData> &report, bool damaged)
{
    const km::Date now = km::Date::now();
    if (!damaged && report->timeStamp()
        && report->timeStamp()->timeIntervalSinceReferenceDate() + kFreshness > now.timeIntervalSinceReferenceDate()) {
        std::lock_guard lock(m_mutex);
        m_latestReport = report;
        m_loading = false;
    } else {
        if (damaged)
            debugLine(QStringLiteral("Weather:  Init Report Damaged"));
        {
            std::lock_guard lock(m_mutex);
            m_latestReport.reset();
            m_loading = false;
        }
        if (m_locationManager && !m_forcedPlacemark)
            locationManagerStartStop(true);
        else if (m_forcedPlacemark)
            postWeatherReadyNotification();
        return;
    }
    postWeatherReadyNotification();
}

// --- State ---

bool LVWeatherController::loading() const
{
    std::lock_guard lock(m_mutex);
    return m_loading;
}

std::shared_ptr<NimbraWeatherData> LVWeatherController::latestReport() const
{
    std::lock_guard lock(m_mutex);
    return m_latestReport;
}

void LVWeatherController::setLatestReport(const std::shared_ptr<NimbraWeatherData> &report)
{
    std::lock_guard lock(m_mutex);
    m_latestReport = report;
}

void LVWeatherController::setLastRequestTime(double t)
{
    m_lastRequestTime = t;
    // The key is an integer setting: whole seconds.
    defaults()->setIntegerForKey(qint64(std::floor(t)), kLastRequestKey);
}

bool LVWeatherController::weatherShowingDefaults() const
{
    return defaults()->boolForKey(kShowingKey);
}

bool LVWeatherController::usable() const
{
    return (m_locationUsable || m_forcedPlacemark) && !loading() && weatherShowingDefaults();
}

bool LVWeatherController::isReportFresh() const
{
    const std::shared_ptr<NimbraWeatherData> report = latestReport();
    if (!report)
        return false;
    const double now = km::Date::now().timeIntervalSinceReferenceDate();
    if (report->timeStamp() && report->timeStamp()->timeIntervalSinceReferenceDate() + kFreshness > now) {
        debugLine(QStringLiteral("Weather: using latest saved report with timestamp: %1 : CurrentTime: %2")
                      .arg(report->timeStamp()->timeIntervalSinceReferenceDate())
                      .arg(now));
        return true;
    }
    if (m_lastRequestTime != 0 && now < m_lastRequestTime + kFreshness) {
        debugLine(QStringLiteral("Weather:  using latest saved report due to lastRequestTime timestamp: %1")
                      .arg(m_lastRequestTime, 0, 'f', 6));
        return true;
    }
    return false;
}

std::optional<PlaceLocation> LVWeatherController::userLocation()
{
    if (!m_userLocation
        || m_userLocation->timestamp.timeIntervalSinceReferenceDate() + kFixAge
               < km::Date::now().timeIntervalSinceReferenceDate())
        locationManagerStartStop(true);
    return m_userLocation;
}

// --- Report request ---

void LVWeatherController::fetchReport(Completion completion, ErrorBlock onError)
{
    if (m_queryNotFound) {
        if (m_userLocation)
            debugLine(QStringLiteral("Weather: Getting location"));
        return;
    }
    if (isReportFresh()) {
        const std::shared_ptr<NimbraWeatherData> report = latestReport();
        if (report->currentData() && !report->forecastData().isEmpty())
            callCallback(completion, report);
        return;
    }
    if (m_forcedPlacemark) {
        _fetchReportWithError(std::move(onError));
        return;
    }
    if (userLocation()) {
        _fetchReportWithError(std::move(onError));
        return;
    }
    if (!m_locationUsable) {
        debugLine(QStringLiteral("Weather:  startUpdatingLocation"));
        locationManagerStartStop(true);
    } else {
        debugLine(QStringLiteral("Weather:  location is usable, but we have no location yet"));
    }
    if (!m_locationUsable) {
        debugLine(QStringLiteral("Weather:  location is not usable"));
        if (onError)
            onError();
    }
}

void LVWeatherController::callCallback(const Completion &completion, const std::shared_ptr<NimbraWeatherData> &report)
{
    if (!report)
        return;
    stopRefreshTimer();
    if (completion)
        completion(report);
    startRefreshTimer();
    debugLine(QStringLiteral("Weather: setting Weather"));
}

void LVWeatherController::_fetchReportWithError(ErrorBlock onError)
{
    if (!usable()) {
        if (onError)
            km::MainQueue::async(onError);
        return;
    }
    if (m_fetching)
        return;
    const std::shared_ptr<NimbraWeatherDownLoader> loader = downloader();
    m_fetching = true;
    debugLine(QStringLiteral("Weather: Fetching new Report"));
    if (g_usageEventHook)
        g_usageEventHook(QStringLiteral("Weather"));

    const quint64 generation = ++m_downloadGeneration;
    std::weak_ptr<bool> alive = m_alive;
    auto done = [this, alive, generation, onError](const std::shared_ptr<NimbraWeatherData> &report,
                                                   const km::Error &error) {
        if (alive.lock())
            downloadEnded(generation, report, error, onError);
    };
    if (!loader) {
        km::MainQueue::async([done] {
            done(nullptr, km::Error::make(kErrorDomain, NoDownloader, QStringLiteral("No weather service is configured.")));
        });
        return;
    }
    // A download that never ends (a geocoder or server that never answers) ends here.
    m_deadline = km::MainQueue::after(g_downloadDeadline, [done] {
        done(nullptr, km::Error::make(kErrorDomain, DownloadTimedOut, QStringLiteral("The weather download timed out.")));
    });
    if (m_forcedPlacemark)
        loader->getWeatherDataFromPlacemark(m_forcedPlacemark, done);
    else
        loader->getWeatherDataFromLocation(userLocation(), done);
}

void LVWeatherController::downloadEnded(quint64 generation, const std::shared_ptr<NimbraWeatherData> &report,
                                        const km::Error &error, const ErrorBlock &onError)
{
    // Only the first ending of the current download counts (the deadline or the downloader).
    if (generation != m_downloadGeneration || !m_fetching)
        return;
    m_deadline.cancel();
    if (!report || error) {
        const QString description = error ? error.localizedDescription() : QStringLiteral("No report");
        KM_LOG_ERROR(QStringLiteral("Weather Networking Error: %1").arg(description));
        m_internetUsable = false;
        m_errorInfo = description;
        if (onError)
            km::MainQueue::async(onError);
    } else {
        m_internetUsable = true;
        setLastRequestTime(km::Date::now().timeIntervalSinceReferenceDate());
        km::Error writeError;
        const QByteArray bytes = report->archivedData(&writeError);
        const QString path = dataURL();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A new file is made owner-only before its first content, which the atomic write keeps.
        if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            fd >= 0)
            ::close(fd);
        if (bytes.isEmpty() || !km::files::writeAtomically(path, bytes, &writeError))
            KM_LOG_ERROR(QStringLiteral("Weather: data writing to disk exception: %1").arg(writeError.toString()));
        else
            ::chmod(QFile::encodeName(path).constData(), 0600);
        setLatestReport(report);
        debugLine(QStringLiteral("Weather:  data has been received %1").arg(report->placeName()));
        postWeatherReadyNotification();
    }
    m_fetching = false;
}

// --- Refresh job ---

void LVWeatherController::startRefreshTimer()
{
    if (!weatherShowingDefaults())
        return;
    g_hasRefreshTimer = true;
    std::weak_ptr<bool> alive = m_alive;
    CronTabController::defaultController()->addPeriodicBlockStartupBlockTimeIntervalPriorityKey(
        [this, alive] {
            km::MainQueue::async([this, alive] {
                if (!alive.lock())
                    return;
                const bool fresh = isReportFresh();
                debugLine(QStringLiteral("Weather: Refresh Timer Executing: %1")
                              .arg(fresh ? QStringLiteral("FRESH") : QStringLiteral("FETCH")));
                if (fresh)
                    postWeatherReadyNotification();
                else
                    _fetchReportWithError(nullptr);
            });
        },
        nullptr, kRefreshPeriod, kRefreshPriority, kClassName);
    debugLine(QStringLiteral("Weather: Start Refresh Timer"));
}

void LVWeatherController::stopRefreshTimer()
{
    CronTabController::defaultController()->removePeriodBlockWithKey(kClassName);
    g_hasRefreshTimer = false;
    debugLine(QStringLiteral("Weather: Stop Refresh Timer"));
}

// --- Settings ---

void LVWeatherController::settingsChanged()
{
    debugLine(QStringLiteral("Weather:  Settings Changed"));
    m_forcedPlacemark = readPlacemarkFromDefaults();
    setLastRequestTime(0);
    setLatestReport(nullptr);
    m_userLocation.reset();
    const bool hadTimer = hasRefreshTimer();
    stopRefreshTimer();
    bool locate = false;
    if (weatherShowingDefaults()) {
        if (hadTimer)
            startRefreshTimer();
        locate = !m_forcedPlacemark;
    }
    locationManagerStartStop(locate);
    postWeatherReadyNotification();
}

void LVWeatherController::showError(const QString &text)
{
    km::unotify::UserNotification n;
    n.title = KMLocalizedString(QStringLiteral("WeatherError"));
    n.informativeText = text;
    n.identifier = QStringLiteral("Alert-Weather");
    if (auto *center = km::unotify::UserNotificationCenter::defaultUserNotificationCenter())
        center->deliverNotification(n);
}

// --- Location ---

void LVWeatherController::initLocationServices(bool start)
{
    if (AlmanderState::defaultState()->setupAssistantIsActive())
        return;
    if (!m_locationManager && g_providerFactory)
        m_locationManager = g_providerFactory();
    if (!m_locationManager)
        return;
    if (m_locationManager->authorizationStatus() == WeatherLocationProvider::Denied) {
        m_locationManager->setDelegate(nullptr);
        m_locationManager.reset();
        return;
    }
    m_locationManager->setDesiredAccuracy(kAccuracyKilometer);
    m_locationManager->setDelegate(this);
    m_locationManager->setDistanceFilter(kDistanceFilter);
    if (start && !m_forcedPlacemark && !isReportFresh())
        locationManagerStartStop(true);
}

void LVWeatherController::locationManagerStartStop(bool start)
{
    if (start == m_gettingLocation)
        return;
    if (!m_locationManager)
        initLocationServices(false);
    if (start) {
        if (m_locationManager)
            m_locationManager->startUpdatingLocation();
    } else {
        if (m_locationManager)
            m_locationManager->stopUpdatingLocation();
        m_locationBlockTimer.reset();
    }
    m_gettingLocation = start;
}

void LVWeatherController::locationManagerDidChangeAuthorizationStatus(WeatherLocationProvider &provider, int status)
{
    if (status == WeatherLocationProvider::AuthorizedAlways) {
        provider.startUpdatingLocation();
        m_gettingLocation = true;
    }
}

void LVWeatherController::locationManagerDidUpdateLocations(WeatherLocationProvider &, const QList<PlaceLocation> &locations)
{
    if (locations.isEmpty())
        return;
    const PlaceLocation fix = locations.last();
    if (m_userLocation && !(m_userLocation->timestamp < fix.timestamp))
        return;
    const bool accepted = fix.horizontalAccuracy >= 0 && fix.horizontalAccuracy <= kLargestAccuracy;
    if (accepted) {
        debugLine(QStringLiteral("Weather: Location Received: %1").arg(describe(fix)));
        m_queryNotFound = false;
        m_userLocation = fix;
        locationManagerStartStop(false);
        m_locationUsable = true;
        m_locationBlockTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(
            kReadyDelay, [] { km::MainQueue::async([] { postWeatherReadyNotification(); }); });
    }
    if (!accepted)
        debugLine(QStringLiteral("Weather:  Location has too low of an accuracy: %1").arg(describe(fix)));
    else
        debugLine(QStringLiteral("Weather:  Location is %1").arg(describe(fix)));
}

void LVWeatherController::locationManagerDidFailWithError(WeatherLocationProvider &provider, const km::Error &error)
{
    if (error.domain() == WeatherLocationProvider::kErrorDomain && error.code() == WeatherLocationProvider::Denied_) {
        provider.stopUpdatingLocation();
        m_errorInfo = QStringLiteral("Access to Location Services denied.");
    } else if (error.domain() == WeatherLocationProvider::kErrorDomain
               && error.code() == WeatherLocationProvider::LocationUnknown) {
        m_errorInfo = QStringLiteral("Location could not be determined.");
    } else {
        m_errorInfo = error.localizedDescription();
    }
    KM_LOG_ERROR(QStringLiteral("Weather Error: %1/%2").arg(m_errorInfo, error.toString()));
    m_locationUsable = false;
}
