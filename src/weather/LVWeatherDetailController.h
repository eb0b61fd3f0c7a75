// The weather detail popover: the current conditions with seven detail values, the hourly and
// the daily strips, a day's summary on click, and a Celsius/Fahrenheit switch for this popover
// only. The setters may be called on any thread; the interface work runs on the main queue.
#pragma once

#include "weather/LVWeatherDetailItems.h"

#include <QButtonGroup>
#include <QPointer>
#include <QProgressBar>
#include <QWidget>

#include <atomic>
#include <memory>

class NimbraWeatherData;
class WeatherCollectionView;

class NimbraDemoChangeTempUnitsDelegate {
public:
    virtual ~NimbraDemoChangeTempUnitsDelegate() = default;
    virtual void changeTempUnitsToFahrenheit(bool fahrenheit) = 0;
};

class LVWeatherDetailController : public QWidget {
public:
    explicit LVWeatherDetailController(QWidget *parent = nullptr);
    ~LVWeatherDetailController() override;

    const std::shared_ptr<NimbraWeatherData> &data() const { return m_data; }
    void setData(const std::shared_ptr<NimbraWeatherData> &report);
    bool isFahrenheit() const { return m_fahrenheit; }
    void setFahrenheit(bool fahrenheit);
    bool loading() const { return m_loading; }
    void setLoading(bool loading);
    NimbraDemoChangeTempUnitsDelegate *delegate() const { return m_delegate; }
    void setDelegate(NimbraDemoChangeTempUnitsDelegate *delegate) { m_delegate = delegate; }
    unsigned selectDayIndex() const { return m_selectDayIndex; }
    void setSelectDayIndex(unsigned index) { m_selectDayIndex = index; }

    // The unit switch's action (segment 0 Celsius, 1 Fahrenheit).
    void convertTempUnit(int selectedSegment);
    void updateUI();
    // Reloads both strips and tints the detail icons.
    void viewDidLayout();

    int numberOfItems(const WeatherCollectionView &view) const;
    void didSelectItems(WeatherCollectionView &view, const QList<int> &indexPaths);

    // The tint of the detail icons: white on a dark palette, else black.
    QColor iconTint() const;

    // Outlets.
    WeatherCollectionView *collectionView_hourly = nullptr;
    WeatherCollectionView *collectionView_forecast = nullptr;
    QLabel *currentTempLabel = nullptr;
    QLabel *localityLabel = nullptr;
    QButtonGroup *tempUnitsSegmentControl = nullptr;
    QLabel *tappedDayConditions = nullptr;
    QLabel *conditionsLabel = nullptr;
    QProgressBar *activityView = nullptr;
    QLabel *windLabel = nullptr, *windImageView = nullptr;
    QLabel *umbrellaLabel = nullptr, *umbrellaImageView = nullptr;
    QLabel *pressureLabel = nullptr, *pressureImageView = nullptr;
    QLabel *dropLabel = nullptr, *dropImageView = nullptr;
    QLabel *sunglassLabel = nullptr, *sunglassesImageView = nullptr;
    QLabel *sunriseLabel = nullptr, *sunriseImageView = nullptr;
    QLabel *sundownLabel = nullptr, *sunsetImageView = nullptr;

    static QString tapHint();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onMain(std::function<void(LVWeatherDetailController &)> work);
    void reloadStrips();

    std::shared_ptr<NimbraWeatherData> m_data;
    std::atomic<bool> m_loading{false};
    std::atomic<bool> m_fahrenheit{false};
    NimbraDemoChangeTempUnitsDelegate *m_delegate = nullptr;
    unsigned m_selectDayIndex = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
