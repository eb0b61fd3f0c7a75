// The weather controller: where the user is (a fixed place from the settings or the location
// service), whether the report held is fresh, its download, the cache file "weather2.data" and
// the refresh job, and the announcement of every new report ("WeatherReadyForViewingNotification"
// here, xpc_refreshWeather to the main application). Main thread, except the start-up cache read.
#pragma once

#include "platform/base/CancellationToken.h"
#include "platform/base/Date.h"
#include "weather/NimbraWeatherData.h"
#include "weather/WeatherLocationProvider.h"

#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TornelBlockTimer;
class NimbraWeatherDownLoader;
class LVWeatherDetailController;

class LVWeatherController : public WeatherLocationProvider::Delegate {
public:
    static inline const QString kClassName = QStringLiteral("LVWeatherController");
    static inline const QString kReadyNotification = QStringLiteral("WeatherReadyForViewingNotification");
    static inline const QString kCacheFileName = QStringLiteral("weather2.data");
    static constexpr double kFreshness = 1200;
    static constexpr double kRefreshPeriod = 1205;
    static constexpr unsigned kRefreshPriority = 1;
    static constexpr double kDistanceFilter = 1700;
    static constexpr double kAccuracyKilometer = 1000;
    static constexpr double kLargestAccuracy = 1700;
    static constexpr double kFixAge = 1800;
    static constexpr double kReadyDelay = 2;
    // A download that has not ended by then ends with an error.
    static constexpr double kDownloadDeadline = 90;
    static void setDownloadDeadlineForTesting(double seconds); // 0: kDownloadDeadline
    // The largest stored fixed place read from the settings.
    static constexpr qint64 kMaximumPlacemarkBytes = 64 * 1024;
    static inline const QString kErrorDomain = QStringLiteral("LVWeatherControllerErrorDomain");
    enum ErrorCode : int { DownloadTimedOut = 1, NoDownloader = 2 };

    using Completion = std::function<void(const std::shared_ptr<NimbraWeatherData> &report)>;
    using ErrorBlock = std::function<void()>;
    // Makes the location service (none: the location is never known).
    using ProviderFactory = std::function<std::shared_ptr<WeatherLocationProvider>()>;

    // The shared controller, made on first use (main thread).
    static LVWeatherController *sharedWeather();
    // The shared controller when it has been made, else null.
    static LVWeatherController *sharedIfMade();
    // Set before the first sharedWeather() (start-up; tests).
    static void setProviderFactory(ProviderFactory factory);
    static void setDownloaderSource(std::function<std::shared_ptr<NimbraWeatherDownLoader>()> source);
    // Destroys the shared controller (tests).
    static void resetSharedForTesting();

    static void postWeatherReadyNotification();
    static bool hasRefreshTimer();
    static QString backgroundSessionIdentifier();

    LVWeatherController();
    ~LVWeatherController() override;

    bool usable() const;
    bool weatherShowingDefaults() const;
    bool isReportFresh() const;
    void fetchReport(Completion completion, ErrorBlock onError);
    std::shared_ptr<NimbraWeatherData> latestReport() const;
    // The detail popover's controller for the day `index` days from today, showing the latest
    // report in its own unit; null without current data or forecast days.
    std::unique_ptr<LVWeatherDetailController> viewControllerAtDayFromNow(unsigned index) const;
    void startRefreshTimer();
    void stopRefreshTimer();
    void settingsChanged();
    void showError(const QString &text);

    // The steps the controller runs itself (public for tests).
    void initLocationServices(bool start);
    void locationManagerStartStop(bool start);
    std::optional<Placemark> readPlacemarkFromDefaults();
    static QString dataURL();
    void callCallback(const Completion &completion, const std::shared_ptr<NimbraWeatherData> &report);
    void _fetchReportWithError(ErrorBlock onError);
    // The stored fix; renews it (starts updates) when missing or older than kFixAge.
    std::optional<PlaceLocation> userLocation();
    void setUserLocation(const std::optional<PlaceLocation> &fix) { m_userLocation = fix; }

    double lastRequestTime() const { return m_lastRequestTime; }
    void setLastRequestTime(double t);
    const std::optional<Placemark> &forcedPlacemark() const { return m_forcedPlacemark; }
    const QString &errorInfo() const { return m_errorInfo; }
    bool locationUsable() const { return m_locationUsable; }
    bool internetUsable() const { return m_internetUsable; }
    bool gettingLocation() const { return m_gettingLocation; }
    bool loading() const;
    bool fetching() const { return m_fetching; }
    bool queryNotFound() const { return m_queryNotFound; }
    WeatherLocationProvider *locationManager() const { return m_locationManager.get(); }

    // WeatherLocationProvider::Delegate
    void locationManagerDidChangeAuthorizationStatus(WeatherLocationProvider &provider, int status) override;
    void locationManagerDidUpdateLocations(WeatherLocationProvider &provider, const QList<PlaceLocation> &locations) override;
    void locationManagerDidFailWithError(WeatherLocationProvider &provider, const km::Error &error) override;

    // Runs when a download begins (the usage event; a no-op hook by default).
    static void setUsageEventHook(std::function<void(const QString &)> hook);

private:
    void readCache();
    void cacheReadEnded(const std::shared_ptr<NimbraWeatherData> &report, bool damaged);
    void downloadEnded(quint64 generation, const std::shared_ptr<NimbraWeatherData> &report, const km::Error &error,
                       const ErrorBlock &onError);
    void setLatestReport(const std::shared_ptr<NimbraWeatherData> &report);

    mutable std::mutex m_mutex; // latestReport and loading, set by the cache read
    std::shared_ptr<NimbraWeatherData> m_latestReport;
    bool m_loading = false;

    double m_lastRequestTime = 0;
    std::optional<PlaceLocation> m_userLocation;
    std::optional<Placemark> m_forcedPlacemark;
    std::shared_ptr<WeatherLocationProvider> m_locationManager;
    std::shared_ptr<TornelBlockTimer> m_locationBlockTimer;
    QString m_errorInfo;
    bool m_locationUsable = false;
    bool m_internetUsable = true;
    bool m_gettingLocation = false;
    bool m_fetching = false;
    bool m_queryNotFound = false;
    quint64 m_downloadGeneration = 0;
    km::CancellationToken m_deadline;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
