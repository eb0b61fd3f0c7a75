/*
 * Stores, reads and removes day colours in the shared cache and runs the dialog that picks them.
 * Opening the dialog ties it to a day through m_panelDate; each change then passes through a cache
 * write, its completion block and a hop to the main queue before it is announced. The closing code
 * and those late completions share two flags, m_popoverDidClose and m_colorDidChange, which decide
 * which of them asks for the cloud sync.
 */
#include "calendarviews/KMDColorHandler.h"

#include "foundation/dates/DateState.h"
#include "foundation/dates/ZoneCalendar.h"
#include "platform/base/MainQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/ValueKind.h"
#include "store/KMCache.h"

#include <QColorDialog>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

QVariantMap dateInfo(km::Date date) { return {{QStringLiteral("date"), QVariant::fromValue(date)}}; }

bool isUnitNumber(const QVariant &v)
{
    const km::ValueKind kind = km::classify(v);
    if (kind != km::ValueKind::Integer && kind != km::ValueKind::Real)
        return false;
    const double d = v.toDouble();
    return std::isfinite(d) && d >= 0 && d <= 1;
}

} // namespace

KMDColorHandler::KMDColorHandler() = default;

KMDColorHandler *KMDColorHandler::sharedInstance()
{
    // Main thread only, like every caller; the instance lives for the process.
    static KMDColorHandler *instance = new KMDColorHandler;
    return instance;
}

// Every time within one day of the default zone gives the same key: 7 March 2025 gives
// "UIColor-20250307". The zero padding keeps month and day at two digits, so different dates
// cannot run together.
QString KMDColorHandler::colorKeyForTime(double time)
{
    const km::zonecal::WallClock day = km::zonecal::components(cachedDefaultTimeZone(), time);
    return QStringLiteral("UIColor-%1%2%3")
        .arg(day.year, 4, 10, QLatin1Char('0'))
        .arg(day.month, 2, 10, QLatin1Char('0'))
        .arg(day.day, 2, 10, QLatin1Char('0'));
}

QVariant KMDColorHandler::storedFormOfColor(const QColor &color)
{
    // Converted first, so a colour held in another model, such as HSV, is stored by its red, green
    // and blue parts.
    const QColor rgb = color.toRgb();
    return QVariantList{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

std::optional<QColor> KMDColorHandler::colorFromStoredForm(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    const QVariantList parts = stored.toList();
    if (parts.size() != 4 || !std::all_of(parts.begin(), parts.end(), isUnitNumber))
        return std::nullopt;
    return QColor::fromRgbF(float(parts[0].toDouble()), float(parts[1].toDouble()), float(parts[2].toDouble()),
                            float(parts[3].toDouble()));
}

// A day without an entry takes the same path as a malformed one: the value is not a list, so no
// colour comes back.
std::optional<QColor> KMDColorHandler::colorForTime(double time)
{
    return colorFromStoredForm(KMCache::sharedCache()->objectForKey(colorKeyForTime(time)));
}

QColorDialog *KMDColorHandler::colorPanel()
{
    // The weak pointer turns null if the dialog is destroyed, and the next call then builds and
    // connects a new one.
    if (!m_panel) {
        auto *panel = new QColorDialog;
        panel->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
        panel->setModal(false);
        panel->setWindowTitle(QStringLiteral("Colors"));
        connect(panel, &QColorDialog::currentColorChanged, this, [this] { colorChanged(); });
        connect(panel, &QDialog::finished, this, [this, panel] { popoverDidClose(panel); });
        m_panel = panel;
    }
    return m_panel;
}

void KMDColorHandler::pickNewColorFromViewRelativeToRectCurrentColorForDate(QWidget *view, const QRect &rect,
                                                                            const std::optional<QColor> &currentColor,
                                                                            km::Date date)
{
    KMDColorHandler *handler = sharedInstance();
    QColorDialog *panel = handler->colorPanel();
    // No date while the start colour is set, so that setting it stores nothing.
    handler->m_panelDate.reset();
    panel->setCurrentColor(currentColor.value_or(QColor(Qt::white)));
    handler->m_panelDate = date;
    handler->m_popoverDidClose = false;
    handler->m_colorDidChange = false;
    if (view) {
        // Below the rectangle (its minimum-Y edge in the flipped coordinates of the original).
        panel->move(view->mapToGlobal(rect.bottomLeft()));
    }
    panel->show();
    panel->raise();
}

void KMDColorHandler::colorChanged()
{
    // Without a day there is nothing to store under; this is the state while the start colour is
    // being set and after the dialog has closed.
    if (!m_panel || !m_panelDate)
        return;
    const QColor color = m_panel->currentColor();
    const km::Date date = *m_panelDate;
    // The day is captured by value, as the panel may be closed or tied to another day by the time
    // the write completes.
    KMCache::sharedCache()->setObjectForKeyBlock(
        storedFormOfColor(color), colorKeyForTime(date.seconds()), [date](km::MemoryDiskCache *, const QString &, const QVariant &) {
            // The flag is read on the main queue, not when the write was started. A write done
            // before the close marks the change for popoverDidClose; one done later syncs by
            // itself.
            km::MainQueue::async([date] {
                KMDColorHandler *handler = sharedInstance();
                if (handler->m_popoverDidClose)
                    KMCache::sharedCache()->syncWithCloud();
                else
                    handler->m_colorDidChange = true;
                km::NotificationCenter::defaultCenter().post(KMColorChangedForDateNotification, handler, dateInfo(date));
            });
        });
}

void KMDColorHandler::popoverDidClose(QObject *)
{
    const std::optional<km::Date> date = m_panelDate;
    // Cleared before the notification goes out, which still carries the day through the local
    // copy.
    m_panelDate.reset();
    m_popoverDidClose = true;
    if (m_colorDidChange)
        KMCache::sharedCache()->syncWithCloud();
    km::NotificationCenter::defaultCenter().post(KMColorHandlerDidClose, this, date ? dateInfo(*date) : QVariantMap());
}

void KMDColorHandler::removeColorForTime(double time)
{
    const km::Date date(time);
    KMCache::sharedCache()->removeObjectForKeyBlock(colorKeyForTime(time), [date](km::MemoryDiskCache *, const QString &, const QVariant &) {
        km::MainQueue::async([date] {
            // Posted from the completion, so observers that read the colour again find the removal
            // done.
            km::NotificationCenter::defaultCenter().post(KMColorChangedForDateNotification, nullptr, dateInfo(date));
            KMCache::sharedCache()->syncWithCloud();
        });
    });
}
