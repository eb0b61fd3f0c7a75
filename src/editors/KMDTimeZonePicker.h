// The time-zone chooser over a pop-up of the event time pane: a short list of zones (those the host
// includes, the recently used ones, those the picker inserted itself; zones that read alike listed
// once), a separator, then Local, GMT and "Other…", which opens the search over every zone
// (ManualTimeZonePicker). Choices are reported to the delegate; Local is reported as no zone.
//
// The recently used zones are shared by every picker: "KMTimeZoneMRU" in the shared settings, at
// most five identifiers, oldest first, never GMT. Every translation between a menu position and a
// zone uses the zones the last rebuild listed. Main thread.
#pragma once

#include "editors/ManualTimeZonePicker.h"
#include "editors/TimeChooserParts.h"

#include <QComboBox>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class KMDTimeZonePicker : public QObject, public TimeChooserZonePicker, public ManualTimeZonePickerDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxRecentlyUsed = 5;

    // The selection a rebuild makes once: a zone, or the Local item.
    struct autoSelectOption {
        enum Kind { timeZone, localOption };
        Kind kind = localOption;
        km::TimeZone zone;
    };

    // initWithPopup:include: — the menu is built before the picker becomes the pop-up's target.
    KMDTimeZonePicker(QComboBox *popup, const std::optional<QList<km::TimeZone>> &include);
    ~KMDTimeZonePicker() override;

    QComboBox *timeZonePopup() const { return m_timeZonePopup; }
    km::TimeZone GMT() const { return m_GMT; }
    KMDTimeZonePickerDelegate *delegate() const { return m_delegate; }
    void setDelegate(KMDTimeZonePickerDelegate *delegate) { m_delegate = delegate; }
    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier) { m_identifier = identifier; }

    // The zone of the selected item: GMT for its item, none for Local, "Other…" or no selection.
    std::optional<km::TimeZone> selectedTimeZone() const;
    // The host's choice; never tells the delegate.
    void select(const km::TimeZone &zone) override;
    void selectLocalOption() override;
    bool isLocalOptionSelected() const;
    bool showLocalOption() const { return m_showLocalOption; }
    void setShowLocalOption(bool show) override;
    bool showsLocalOption() const override { return m_showLocalOption; }
    bool isManualTimePickerOpen() const override { return m_manualTZPicker != nullptr; }
    void prepareToDismiss() override;

    // The pop-up's action.
    void _popupSelectedItem();
    // The manual picker's OK and Cancel.
    void didSelectWithTimeZone(const km::TimeZone &zone, ManualTimeZonePicker *picker) override;
    void didCancelManualTimePicker() override;

    ManualTimeZonePicker *manualTimeZonePicker() const { return m_manualTZPicker; }
    const QList<km::TimeZone> &shownTimeZones() const { return m_shownTimeZones; }
    // Positions of the fixed items in the menu as built now (Local: -1 while hidden).
    int localPosition() const;
    int gmtPosition() const;
    int otherPosition() const;

    // Same generic name, abbreviation and offset now (a missing name on both sides counts as equal).
    static bool isSameTimeZone(const km::TimeZone &a, const km::TimeZone &b);
    QList<km::TimeZone> timeZonesToShow() const;
    void reloadPopup();
    std::optional<int> indexOfTimeZone(const km::TimeZone &zone) const;
    // The stored identifiers that name known zones, in stored order.
    static QList<km::TimeZone> recentlyUsedTimeZones();
    void addToRecentlyUsed(const km::TimeZone &zone);

private:
    void tellDelegate();
    void dropManualPicker();
    int firstFixedPosition() const { return m_shownTimeZones.isEmpty() ? 0 : int(m_shownTimeZones.size()) + 1; }

    std::optional<km::TimeZone> m_previousTimeZone;
    QPointer<ManualTimeZonePicker> m_manualTZPicker;
    QPointer<QComboBox> m_timeZonePopup;
    km::TimeZone m_GMT;
    KMDTimeZonePickerDelegate *m_delegate = nullptr;
    QString m_identifier;
    std::optional<QList<km::TimeZone>> m_userSpecifiedTimeZonesToInclude;
    // Only grows; kept in insertion order.
    QList<km::TimeZone> m_automaticallyInsertedTimeZones;
    std::optional<autoSelectOption> m_timeZoneToAutoSelectAfterReload;
    bool m_showLocalOption = true;
    QList<km::TimeZone> m_shownTimeZones;
};
