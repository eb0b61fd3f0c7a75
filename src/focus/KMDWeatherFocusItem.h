// The weather row: it holds the day whose forecast it shows.
#pragma once

#include "focus/KMDFocusItem.h"


class KMDWeatherFocusItem : public KMDFocusItem {
public:
    km::Date weatherData() const { return std::any_cast<km::Date>(representedObject()); }
};
