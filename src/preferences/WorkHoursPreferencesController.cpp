/*
 * Edits start and end times per weekday in two maps keyed by tab index, and writes them to the
 * settings only in done_. Selecting a tab loads that day's entries into the pickers, and a picker
 * change writes straight back into the map under the selected day. m_showing separates the two
 * directions, so loading a day is not taken for an edit. The pickers hold wall clock times marked
 * as UTC, so every read and write of them goes through pickerDate and setPickerDate.
 */
#include "preferences/WorkHoursPreferencesController.h"

#include "editors/DateTimeFieldTyping.h"
#include "editors/QDDatePicker.h"
#include "foundation/dates/DateState.h"
#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "platform/base/KMLocalizedString.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

WorkHoursPreferencesController::WorkHoursPreferencesController(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WorkHoursPreferences"));
    setWindowTitle(KMLocalizedString(QStringLiteral("Work Hours")));
    auto *layout = new QVBoxLayout(this);
    m_dayNameSegment = new QTabBar(this);
    m_dayNameSegment->setExpanding(true);
    // The numbers are placeholders that windowDidLoad replaces with weekday names; a tab without a
    // name keeps its number.
    for (int i = 0; i < 7; ++i)
        m_dayNameSegment->addTab(QString::number(i));
    layout->addWidget(m_dayNameSegment);
    auto *form = new QFormLayout;
    m_startDatePicker = new QDateTimeEdit(this);
    m_endDatePicker = new QDateTimeEdit(this);
    for (QDateTimeEdit *picker : {m_startDatePicker, m_endDatePicker}) {
        picker->setDisplayFormat(QDDatePicker::localeTimeFormat());
        new DateTimeFieldTyping(picker);
        picker->setTimeSpec(Qt::UTC); // readings of the default zone, converted by pickerDate
    }
    form->addRow(KMLocalizedString(QStringLiteral("Start:")), m_startDatePicker);
    form->addRow(KMLocalizedString(QStringLiteral("End:")), m_endDatePicker);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done = buttons->addButton(KMLocalizedString(QStringLiteral("Done")), QDialogButtonBox::AcceptRole);
    QPushButton *cancelButton = buttons->addButton(KMLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    done->setObjectName(QStringLiteral("done"));
    cancelButton->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(buttons);
    connect(done, &QPushButton::clicked, this, &WorkHoursPreferencesController::done_);
    connect(cancelButton, &QPushButton::clicked, this, &WorkHoursPreferencesController::cancel);
    // Connected after the tabs were added: QTabBar makes its first tab current and emits
    // currentChanged, which would otherwise run changeDay before the pickers exist.
    connect(m_dayNameSegment, &QTabBar::currentChanged, this, [this] { changeDay(); });
    connect(m_startDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_showing)
            changeStartHour();
    });
    connect(m_endDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!m_showing)
            changeEndHour();
    });
    // Comes last because it fills the tabs and pickers created above.
    windowDidLoad();
}

km::Date WorkHoursPreferencesController::pickerDate(const QDateTimeEdit *picker)
{
    // The picker shows the wall clock of the default zone as if it were UTC.
    const QDateTime wall = picker->dateTime();
    // Takes the same clock reading in the default zone. In a zone two hours ahead of UTC, a picker
    // at 09:00 gives the instant 07:00 UTC.
    const QDateTime local(wall.date(), wall.time(), cachedDefaultTimeZone().qTimeZone());
    return km::Date::fromQDateTime(local);
}

// The inverse of pickerDate: the instant 07:00 UTC is shown as 09:00 in a zone two hours ahead.
// Both must use the same zone, or a time would shift on each load and edit.
void WorkHoursPreferencesController::setPickerDate(QDateTimeEdit *picker, km::Date date)
{
    const QDateTime local = date.toQDateTime().toTimeZone(cachedDefaultTimeZone().qTimeZone());
    picker->setDateTime(QDateTime(local.date(), local.time(), Qt::UTC));
}

void WorkHoursPreferencesController::windowDidLoad()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    m_startWorkHours = defaults->dictionaryForKey(kStartKey);
    m_endWorkHours = defaults->dictionaryForKey(kEndKey);
    const QStringList names = KMDateFormatterCacheController::sharedController()->formatterForType(15)->shortWeekdaySymbols();
    for (int i = 0; i < 7 && i < names.size(); ++i)
        m_dayNameSegment->setTabText(i, names[i]);
    setDateValuesForSelectedDay();
}

// The index is the key in both maps, so the fourth tab reads and writes "3". Changing the tab
// order would attach stored hours to other days.
QString WorkHoursPreferencesController::keyForDayOfWeek() const
{
    return QString::asprintf("%d", m_dayNameSegment->currentIndex());
}

void WorkHoursPreferencesController::changeDay() { setDateValuesForSelectedDay(); }

// A day without an entry shows the beginning of today in both pickers. That is display only: the
// maps gain an entry when the user changes a picker, not when a day is merely viewed.
void WorkHoursPreferencesController::setDateValuesForSelectedDay()
{
    const QString key = keyForDayOfWeek();
    const km::Date today = km::beginningOfDay(km::Date::now());
    auto entry = [&](const QVariantMap &map) {
        const QVariant v = map.value(key);
        // The exact type is required as well, because canConvert alone would also accept other
        // types that convert to a date.
        return v.canConvert<km::Date>() && v.userType() == qMetaTypeId<km::Date>() ? dateWithZeroSeconds(v.value<km::Date>())
                                                                                  : today;
    };
    // setPickerDate makes the pickers emit dateTimeChanged; the flag keeps those signals from
    // reaching changeStartHour and changeEndHour.
    m_showing = true;
    setPickerDate(m_startDatePicker, entry(m_startWorkHours));
    setPickerDate(m_endDatePicker, entry(m_endWorkHours));
    m_showing = false;
}

km::Date WorkHoursPreferencesController::dateWithZeroSeconds(km::Date date)
{
    // Rounds down to the whole minute, also before the reference date: 125 s becomes 120 s, and
    // -30 s becomes -60 s.
    return km::Date(std::floor(date.timeIntervalSinceReferenceDate() / 60.0) * 60.0);
}

void WorkHoursPreferencesController::changeStartHour()
{
    // Stored as a km::Date inside the variant, the type setDateValuesForSelectedDay checks for
    // when the day is shown again.
    m_startWorkHours.insert(keyForDayOfWeek(), QVariant::fromValue(dateWithZeroSeconds(pickerDate(m_startDatePicker))));
}

void WorkHoursPreferencesController::changeEndHour()
{
    m_endWorkHours.insert(keyForDayOfWeek(), QVariant::fromValue(dateWithZeroSeconds(pickerDate(m_endDatePicker))));
}

void WorkHoursPreferencesController::done_()
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    defaults->setObjectForKey(m_startWorkHours, kStartKey);
    defaults->setObjectForKey(m_endWorkHours, kEndKey);
    done(1);
}

void WorkHoursPreferencesController::cancel() { done(0); }
