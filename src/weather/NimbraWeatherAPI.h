// The weather service number. A report stores the number of the service that made it; the
// downloader and the readers of the replies choose by it.
#pragma once

#include <QtGlobal>

enum NimbraWeatherAPI : qint32 {
    NimbraWeatherAPIWunderground = 0,
    NimbraWeatherAPIOpenweathermap = 1,
    NimbraWeatherAPIForecastIO = 2,
    NimbraWeatherAPIDarkSky = 3,
};
