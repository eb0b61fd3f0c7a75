/*
 * Fills a combo box with time zones and translates its current row into a zone and back.
 * reloadPopup() rebuilds the rows together with m_shownTimeZones, and the row arithmetic rests on
 * that list, so the two must change together. A user's pick goes from _popupSelectedItem() to the
 * delegate, or opens the manual picker, which answers through didSelectWithTimeZone() or
 * didCancelManualTimePicker(). m_previousTimeZone holds the choice a cancel goes back to; empty,
 * it stands for Local.
 */
#include "editors/KMDTimeZonePicker.h"

#include "foundation/dates/DateState.h"
#include "platform/base/Date.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSettingsKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QComboBox>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <utility>

namespace {

double now() { return km::Date::now().seconds(); }

QString menuTitle(const km::TimeZone &zone)
{
    const QString name = zone.genericLocalizedName(QLocale());
    return name.isEmpty() ? zone.name() : name;
}

KMSharedUserDefaultsController *settings() { return KMDefaultKeys::sharedGroupDefaults(); }

// The settings file is shared: only zone-database names, and the fixed-offset ids of the list of
// every zone ("UTC+05:30", made without files), reach the zone loader.
bool isStorableZoneName(const QString &name)
{
    static const QRegularExpression fixedOffset(QStringLiteral("^UTC[+-][0-9]{2}:[0-9]{2}$"));
    return km::TimeZone::isZoneDatabaseName(name) || fixedOffset.match(name).hasMatch();
}

} // namespace

KMDTimeZonePicker::KMDTimeZonePicker(QComboBox *popup, const std::optional<QList<km::TimeZone>> &include)
    : m_timeZonePopup(popup), m_GMT(km::TimeZone::named(QStringLiteral("GMT")).value_or(km::TimeZone::utc())),
      m_userSpecifiedTimeZonesToInclude(include)
{
    reloadPopup();
    // activated fires for the user's picks only, so the setCurrentIndex() calls in this class do
    // not come back through _popupSelectedItem().
    if (m_timeZonePopup)
        connect(m_timeZonePopup, &QComboBox::activated, this, [this] { _popupSelectedItem(); });
}

KMDTimeZonePicker::~KMDTimeZonePicker()
{
    // The manual picker holds this object as its delegate, so it must not outlive it. The QPointer
    // is null if the picker is already gone.
    if (m_manualTZPicker)
        delete m_manualTZPicker.data();
}

// ---- positions ----

int KMDTimeZonePicker::localPosition() const { return m_showLocalOption ? firstFixedPosition() : -1; }
// With three zones listed the separator is row 3, Local 4, GMT 5 and "Other…" 6; with Local
// hidden, GMT moves to 4 and "Other…" to 5. With no zones there is no separator and the fixed
// items start at row 0.
int KMDTimeZonePicker::gmtPosition() const { return firstFixedPosition() + (m_showLocalOption ? 1 : 0); }
int KMDTimeZonePicker::otherPosition() const { return gmtPosition() + 1; }

std::optional<km::TimeZone> KMDTimeZonePicker::selectedTimeZone() const
{
    const int index = m_timeZonePopup ? m_timeZonePopup->currentIndex() : -1;
    if (index == gmtPosition())
        return m_GMT;
    // Zone rows come first in the menu, so a row number is also an index into the list. The
    // separator, Local and "Other…" lie beyond its end and give no zone.
    if (index >= 0 && index < m_shownTimeZones.size())
        return m_shownTimeZones[index];
    return std::nullopt;
}

bool KMDTimeZonePicker::isLocalOptionSelected() const
{
    // The flag has to be tested as well: while Local is hidden its position is -1, which is also
    // the combo box's index for no selection.
    return m_showLocalOption && m_timeZonePopup && m_timeZonePopup->currentIndex() == localPosition();
}

std::optional<int> KMDTimeZonePicker::indexOfTimeZone(const km::TimeZone &zone) const
{
    if (zone == m_GMT)
        return gmtPosition();
    // Looks for the zone itself, not for one that reads alike, so a zone that timeZonesToShow()
    // left out in favour of a look-alike has no row.
    const qsizetype i = m_shownTimeZones.indexOf(zone);
    return i < 0 ? std::nullopt : std::optional<int>(int(i));
}

// ---- the menu ----

bool KMDTimeZonePicker::isSameTimeZone(const km::TimeZone &a, const km::TimeZone &b)
{
    const QLocale locale;
    // One moment serves both zones, so a clock change between the calls cannot make them differ.
    // The answer holds for that moment: two zones that agree now may part at another time of year.
    const double t = now();
    return a.genericLocalizedName(locale) == b.genericLocalizedName(locale) && a.abbreviation(t) == b.abbreviation(t) &&
           a.secondsFromGMT(t) == b.secondsFromGMT(t);
}

QList<km::TimeZone> KMDTimeZonePicker::timeZonesToShow() const
{
    QList<km::TimeZone> shown;
    // Compares with the list as it grows, so look-alikes within one source are dropped too. The
    // first one met stays, which makes the order of the three calls below a ranking: the host's
    // zones, then recent ones, then inserted ones.
    const auto appendUnlessSame = [&shown](const QList<km::TimeZone> &zones) {
        for (const km::TimeZone &zone : zones)
            if (std::none_of(shown.begin(), shown.end(), [&](const km::TimeZone &z) { return isSameTimeZone(z, zone); }))
                shown.append(zone);
    };
    appendUnlessSame(m_userSpecifiedTimeZonesToInclude.value_or(QList<km::TimeZone>()));
    appendUnlessSame(recentlyUsedTimeZones());
    appendUnlessSame(m_automaticallyInsertedTimeZones);
    // GMT is offered through its own item only.
    shown.removeOne(m_GMT);
    return shown;
}

void KMDTimeZonePicker::reloadPopup()
{
    if (!m_timeZonePopup)
        return;
    QComboBox *popup = m_timeZonePopup;
    popup->clear();
    m_shownTimeZones = timeZonesToShow();
    for (const km::TimeZone &zone : m_shownTimeZones)
        popup->addItem(menuTitle(zone));
    // The separator takes up a row of its own, which firstFixedPosition() counts; both leave it
    // out when no zone is listed.
    if (popup->count() > 0)
        popup->insertSeparator(popup->count());
    if (m_showLocalOption)
        popup->addItem(KMLocalizedString(QStringLiteral("Local")));
    const QString abbreviation = m_GMT.abbreviation(now());
    popup->addItem(abbreviation.isEmpty() ? m_GMT.name() : abbreviation);
    popup->addItem(KMLocalizedString(QStringLiteral("Other…")));
    popup->setCurrentIndex(0);

    // Taken out before it is acted on, so a request serves one rebuild and a delegate that causes
    // another rebuild does not run it again.
    const std::optional<autoSelectOption> pending = std::exchange(m_timeZoneToAutoSelectAfterReload, std::nullopt);
    if (!pending)
        return;
    if (pending->kind == autoSelectOption::localOption) {
        if (popup->currentIndex() != localPosition()) {
            selectLocalOption();
            tellDelegate();
        }
        return;
    }
    const std::optional<km::TimeZone> selected = selectedTimeZone();
    if (!selected || *selected == pending->zone)
        return;
    if (const auto index = indexOfTimeZone(pending->zone)) {
        popup->setCurrentIndex(*index);
        m_previousTimeZone = pending->zone;
    }
    // Also reached when the wanted zone has no row; the delegate then hears of the first row,
    // which stays selected.
    tellDelegate();
}

void KMDTimeZonePicker::tellDelegate()
{
    if (m_delegate)
        m_delegate->didSelectWithTimeZone(selectedTimeZone(), this);
}

// ---- recently used zones ----

QList<km::TimeZone> KMDTimeZonePicker::recentlyUsedTimeZones()
{
    QList<km::TimeZone> zones;
    const QVariant stored = settings()->objectForKey(QString::fromLatin1(KMKey::KMTimeZoneMRU));
    // A value of another type counts as an empty list. Within a list, entries that are no strings
    // or name no known zone are skipped one by one and the rest keep their order.
    if (stored.typeId() != QMetaType::QVariantList)
        return zones;
    for (const QVariant &v : stored.toList()) {
        if (v.typeId() != QMetaType::QString)
            continue;
        const QString name = v.toString();
        if (!isStorableZoneName(name))
            continue;
        if (const auto zone = km::TimeZone::named(name))
            zones.append(*zone);
    }
    return zones;
}

void KMDTimeZonePicker::addToRecentlyUsed(const km::TimeZone &zone)
{
    if (zone == m_GMT)
        return;
    const QString key = QString::fromLatin1(KMKey::KMTimeZoneMRU);
    const QVariant stored = settings()->objectForKey(key);
    QVariantList list = stored.typeId() == QMetaType::QVariantList ? stored.toList() : QVariantList();
    const QString id = zone.name();
    const bool present = std::any_of(list.begin(), list.end(), [&](const QVariant &v) {
        return v.typeId() == QMetaType::QString && v.toString() == id;
    });
    // A zone already stored keeps its place, so the order is that of first use. With A to E
    // stored, adding F drops A and leaves B to F; adding C changes nothing.
    if (!present)
        list.append(id);
    // A loop, because the stored list may already be longer than the limit.
    while (list.size() > kMaxRecentlyUsed)
        list.removeFirst();
    settings()->setObjectForKey(list, key);
}

// ---- the host's choices ----

void KMDTimeZonePicker::select(const km::TimeZone &zone)
{
    if (selectedTimeZone() == zone)
        return;
    // Storing has to come before the rebuild: the recently used list is what gives a zone not yet
    // in the menu its row. GMT is not stored but has its own item.
    addToRecentlyUsed(zone);
    reloadPopup();
    if (const auto index = indexOfTimeZone(zone)) {
        m_timeZonePopup->setCurrentIndex(*index);
        m_previousTimeZone = zone;
    }
}

void KMDTimeZonePicker::selectLocalOption()
{
    if (!m_showLocalOption) {
        KM_LOG_WARN(QStringLiteral("Attempt to select the Local option in a time zone picker while showLocalOption == false"));
        return;
    }
    if (m_timeZonePopup)
        m_timeZonePopup->setCurrentIndex(localPosition());
    m_previousTimeZone.reset();
}

void KMDTimeZonePicker::setShowLocalOption(bool show)
{
    if (show == m_showLocalOption)
        return;
    // Read before the flag changes, because the row positions depend on the flag while the menu
    // still has its old rows.
    const std::optional<km::TimeZone> selected = selectedTimeZone();
    if (show) {
        if (selected)
            m_timeZoneToAutoSelectAfterReload = *selected == cachedDefaultTimeZone()
                                                    ? autoSelectOption{autoSelectOption::localOption, {}}
                                                    : autoSelectOption{autoSelectOption::timeZone, *selected};
    } else if (isLocalOptionSelected()) {
        // Local is about to lose its row, so the zone it stood for takes over the selection.
        // Adding it to the inserted zones offers it to the menu even when neither the host nor the
        // recent list has it.
        const km::TimeZone defaultZone = cachedDefaultTimeZone();
        if (!m_automaticallyInsertedTimeZones.contains(defaultZone))
            m_automaticallyInsertedTimeZones.append(defaultZone);
        m_timeZoneToAutoSelectAfterReload = autoSelectOption{autoSelectOption::timeZone, defaultZone};
    } else if (selected) {
        m_timeZoneToAutoSelectAfterReload = autoSelectOption{autoSelectOption::timeZone, *selected};
    }
    m_showLocalOption = show;
    reloadPopup();
}

// ---- the user's choices ----

void KMDTimeZonePicker::_popupSelectedItem()
{
    if (!m_timeZonePopup)
        return;
    // m_previousTimeZone is left alone on this path, since a cancel needs it to move the selection
    // off "Other…".
    if (m_timeZonePopup->currentIndex() == otherPosition()) {
        QWidget *window = m_timeZonePopup->window();
        if (window == m_timeZonePopup)
            return; // in no window
        if (m_manualTZPicker)
            delete m_manualTZPicker.data();
        const QRect frame = window->frameGeometry();
        m_manualTZPicker = new ManualTimeZonePicker(ManualTimeZonePicker::kNibName);
        m_manualTZPicker->setDelegate(this);
        m_manualTZPicker->setTimeZoneToPreselect(m_previousTimeZone);
        m_manualTZPicker->setCenter(frame.center());
        m_manualTZPicker->setWindowToFrameTrack(window);
        m_manualTZPicker->show();
        return;
    }
    const std::optional<km::TimeZone> selected = selectedTimeZone();
    if (m_delegate)
        m_delegate->didSelectWithTimeZone(selected, this);
    m_previousTimeZone = selected;
}

void KMDTimeZonePicker::didSelectWithTimeZone(const km::TimeZone &zone, ManualTimeZonePicker *)
{
    // The menu normally still stands on "Other…" here, which gives no zone, so select() runs. It
    // does not report anything itself; the delegate is told afterwards, when the menu already
    // shows the zone.
    const std::optional<km::TimeZone> selected = selectedTimeZone();
    if (!selected || *selected != zone)
        select(zone);
    tellDelegate();
    dropManualPicker();
}

void KMDTimeZonePicker::didCancelManualTimePicker()
{
    // Only the row is put back; the delegate is not told, as nothing was chosen.
    if (m_timeZonePopup) {
        if (m_previousTimeZone) {
            if (const auto index = indexOfTimeZone(*m_previousTimeZone))
                m_timeZonePopup->setCurrentIndex(*index);
        } else {
            // With Local hidden nothing stays selected.
            m_timeZonePopup->setCurrentIndex(localPosition());
        }
    }
    dropManualPicker();
}

void KMDTimeZonePicker::prepareToDismiss()
{
    if (!m_manualTZPicker)
        return;
    m_manualTZPicker->orderOut();
    didCancelManualTimePicker();
}

void KMDTimeZonePicker::dropManualPicker()
{
    // The manual picker called in from its own button handler: it goes once that has returned.
    if (m_manualTZPicker)
        m_manualTZPicker->deleteLater();
    // Cleared at once, so isManualTimePickerOpen() answers false although the object lives until
    // the event loop deletes it.
    m_manualTZPicker.clear();
}
