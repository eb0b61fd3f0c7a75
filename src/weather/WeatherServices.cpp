/*
 * Joins LVWeatherController to the rest of the program. registerShared puts one WeatherServices
 * object into the two focus slots and the application services, gives the controller its sources
 * for a location provider and a downloader, and observes two settings whose changes end in
 * settingsChanged. The object keeps no state of its own: its methods forward to the shared
 * controller. unregisterShared undoes the registrations, after which registerShared can run again.
 */
#include "weather/WeatherServices.h"

#include "platform/base/MainQueue.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/ServiceSlot.h"
#include "weather/GeoClueLocationProvider.h"
#include "weather/LVWeatherController.h"
#include "weather/LVWeatherDetailController.h"
#include "weather/NimbraWeatherConfiguration.h"
#include "weather/NimbraWeatherDownLoader.h"
#include "weather/NominatimGeocoder.h"
#include "weather/WeatherCell.h"

namespace {
// Owns the object and marks the registration as done. The focus slots get a bare pointer to it, so
// it has to live until they are cleared.
std::shared_ptr<WeatherServices> g_services;
QList<KMSharedUserDefaultsController::ObserverToken> g_tokens;
} // namespace

void WeatherServices::registerShared()
{
    if (g_services)
        return;
    g_services = std::make_shared<WeatherServices>();
    km::store::ServiceSlot<IFocusWeather>::setRegistered(g_services.get());
    km::store::ServiceSlot<IFocusWeatherReports>::setRegistered(g_services.get());
    km::app::AppServices::shared().setWeather(g_services);
    WeatherCellRenderer::registerRenderers(true);
    // Looked for once: the bus is asked synchronously.
    LVWeatherController::setProviderFactory([] {
        // Kept for the life of the process, so registering again after unregisterShared hands out
        // the same provider.
        static const std::shared_ptr<WeatherLocationProvider> provider = GeoClueLocationProvider::create();
        return provider;
    });
    // The shared downloader gets the configured geocoder; without one a place is only its fix.
    LVWeatherController::setDownloaderSource([] {
        auto loader = NimbraWeatherDownLoader::sharedDownloader();
        // A geocoder already set is kept. While the endpoint is empty none is set, and the next
        // call reads the configuration again.
        if (loader && !loader->geocoder()) {
            const QUrl endpoint = NimbraWeatherConfiguration::shared().geocoderEndpoint();
            if (!endpoint.isEmpty())
                loader->setGeocoder(NominatimGeocoder::create(endpoint));
        }
        return loader;
    });
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    for (const QString &key : {QStringLiteral("KMWeatherPlacemark"), QStringLiteral("KMCalendarWeatherShowing")})
        g_tokens.append(defaults->addObserver(key, [](const QString &, const QVariant &, const QVariant &) {
            // Later, on the main thread: the controller itself removes a damaged place while it
            // is being made. A controller not made yet reads the settings when it is.
            km::MainQueue::async([] {
                if (LVWeatherController *controller = LVWeatherController::sharedIfMade())
                    controller->settingsChanged();
            });
        }));
}

void WeatherServices::unregisterShared()
{
    auto *defaults = KMDefaultKeys::sharedGroupDefaults();
    for (const auto &token : std::as_const(g_tokens))
        defaults->removeObserver(token);
    g_tokens.clear();
    km::store::ServiceSlot<IFocusWeather>::setRegistered(nullptr);
    km::store::ServiceSlot<IFocusWeatherReports>::setRegistered(nullptr);
    km::app::AppServices::shared().setWeather(nullptr);
    WeatherCellRenderer::registerRenderers(false);
    LVWeatherController::setDownloaderSource(nullptr);
    LVWeatherController::setProviderFactory(nullptr);
    // Last, once the slots no longer point to the object; the empty pointer also lets
    // registerShared pass its guard again.
    g_services.reset();
}

bool WeatherServices::usable() const
{
    return LVWeatherController::sharedWeather()->usable();
}

std::unique_ptr<QWidget> WeatherServices::viewControllerAtDayFromNow(unsigned index) const
{
    return LVWeatherController::sharedWeather()->viewControllerAtDayFromNow(index);
}

bool WeatherServices::isReportFresh() const
{
    return LVWeatherController::sharedWeather()->isReportFresh();
}

int WeatherServices::forecastDayCount() const
{
    // 0 stands for no report as well as for a report without forecast days.
    const auto report = LVWeatherController::sharedWeather()->latestReport();
    return report ? int(report->forecastData().size()) : 0;
}

void WeatherServices::fetchReport(std::function<void()> onSuccess, std::function<void()> onError)
{
    // The focus interface takes no weather data, so the report is dropped here. An empty onSuccess
    // is allowed and has to be tested, as calling an empty std::function throws; onError is handed
    // on untested.
    LVWeatherController::sharedWeather()->fetchReport(
        [onSuccess](const std::shared_ptr<NimbraWeatherData> &) {
            if (onSuccess)
                onSuccess();
        },
        std::move(onError));
}

void WeatherServices::startRefreshTimer()
{
    LVWeatherController::sharedWeather()->startRefreshTimer();
}

void WeatherServices::stopRefreshTimer()
{
    LVWeatherController::sharedWeather()->stopRefreshTimer();
}

void WeatherServices::sharedWeather()
{
    LVWeatherController::sharedWeather();
}
