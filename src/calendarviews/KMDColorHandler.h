// Background colours of calendar days chosen by the user. One colour per day lives in the shared
// cache under "UIColor-" and the day's yyyyMMdd in the default zone, stored as four numbers
// (red, green, blue, alpha in 0-1); anything else there reads as no colour. Colours are picked in
// one non-modal colour dialog at the anchor: each change is stored and announced, and the cloud
// settings sync is asked once per opening, when the dialog closes (a store finishing after the
// close asks for itself). Notifications are posted on the main thread. Main thread.
#pragma once

#include "platform/base/Date.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include <optional>

class QColorDialog;
class QWidget;

inline const QString KMColorChangedForDateNotification = QStringLiteral("KMColorChangedForDateNotification");
inline const QString KMColorHandlerDidClose = QStringLiteral("KMColorHandlerDidClose");

class KMDColorHandler : public QObject {
    Q_OBJECT
public:
    static KMDColorHandler *sharedInstance();

    static QString colorKeyForTime(double time);
    // The stored colour of the time's day, read synchronously.
    static std::optional<QColor> colorForTime(double time);
    // Opens the colour dialog for the day of date, starting from currentColor (white without one).
    static void pickNewColorFromViewRelativeToRectCurrentColorForDate(QWidget *view, const QRect &rect,
                                                                      const std::optional<QColor> &currentColor,
                                                                      km::Date date);
    // Removes the day's colour (asynchronously), announces it and asks for a cloud sync.
    static void removeColorForTime(double time);

    // The stored form of a colour, and the colour of a stored value (four numbers in 0-1 only).
    static QVariant storedFormOfColor(const QColor &color);
    static std::optional<QColor> colorFromStoredForm(const QVariant &stored);

    // The colour dialog's change and close.
    void colorChanged();
    void popoverDidClose(QObject *popover);

    bool popoverDidClose() const { return m_popoverDidClose; }
    void setPopoverDidClose(bool on) { m_popoverDidClose = on; }
    bool colorDidChange() const { return m_colorDidChange; }
    void setColorDidChange(bool on) { m_colorDidChange = on; }

    // The one colour dialog (made on first use).
    QColorDialog *colorPanel();
    // The day the open dialog colours; none when closed.
    std::optional<km::Date> panelDate() const { return m_panelDate; }

private:
    KMDColorHandler();

    QPointer<QColorDialog> m_panel;
    std::optional<km::Date> m_panelDate;
    bool m_popoverDidClose = false;
    bool m_colorDidChange = false;
};
