// The images of the status item: today's day number in a calendar frame, and the frames of the
// sync spinner, in a light and a dark variant; the strokes lie on a contrasting page or halo, so
// either variant stays readable on a light and on a dark panel.
#pragma once

#include <QIcon>
#include <QImage>

namespace km::app {

class StatusIcon {
public:
    static constexpr int kSpinnerFrames = 8;

    // dark: drawn for a dark panel (light strokes).
    static QImage dayImage(int day, bool dark, int side = 22);
    static QImage spinnerImage(int frame, bool dark, int side = 22);
    // Both variants at the usual panel sizes; dark follows the application palette.
    static QIcon dayIcon(int day);
    static QIcon spinnerIcon(int frame);
    // Today's day of the month in the program's default zone ("KMTimeZoneSupport", else the system's).
    static int today();
    static bool darkPanel();
};

} // namespace km::app
