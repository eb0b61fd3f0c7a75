/*
 * Builds the Calendar settings form and keeps its controls and the stored settings in step. The
 * integer pop-ups go through the bind functions: a setting change refreshes the shown item, and
 * the activated signal writes the item's tag back. The default calendar takes a longer path, from
 * the selector's menu through the delegate call to the store, and is filled in by viewWillAppear
 * rather than the constructor. The rule tying the week set-up to the first weekday is applied when
 * the pane has appeared and after each choice of a set-up.
 */
#include "preferences/CalendarPreferencesViewController.h"

#include "model/KMCalCalendar.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"
#include "preferences/AlarmSoundTryOut.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

void bindPopupToIntegerSetting(QComboBox *popup, const QString &key)
{
    KMSharedUserDefaultsController *defaults = KMDefaultKeys::sharedGroupDefaults();
    // The lambda holds its own copy of key, because it outlives the reference passed in. It reads
    // the setting afresh, so the observer can ignore the values it is handed. A stored tag that no
    // item carries gives index -1, which shows no item.
    auto show = [popup, key] {
        const int index = popup->findData(int(KMDefaultKeys::sharedGroupDefaults()->integerForKey(key)));
        const QSignalBlocker block(popup);
        popup->setCurrentIndex(index);
    };
    show();
    defaults->addObserver(key, popup, [show](const QString &, const QVariant &, const QVariant &) { show(); });
    QObject::connect(popup, &QComboBox::activated, popup, [popup, key](int index) {
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(popup->itemData(index).toInt(), key);
    });
}

// Unlike bindPopupToIntegerSetting, this reads through firstDayOfMonthView, while a choice is
// still written to the raw key.
void bindFirstDayOfMonthPopup(QComboBox *popup)
{
    const QString key = QStringLiteral("KMFirstDayOfMonthView");
    // Read as the month grids read it (8 is Sunday, 0 today's weekday).
    auto show = [popup] {
        int day = KMDefaultKeys::firstDayOfMonthView();
        // Qt counts Monday as 1 and Sunday as 7, the tags count Sunday as 1. Sunday gives 7 % 7 +
        // 1 = 1, Monday 1 % 7 + 1 = 2 and Saturday 6 % 7 + 1 = 7.
        if (day == 0)
            day = QDate::currentDate().dayOfWeek() % 7 + 1;
        const QSignalBlocker block(popup);
        popup->setCurrentIndex(popup->findData(day));
    };
    show();
    KMDefaultKeys::sharedGroupDefaults()->addObserver(
        key, popup, [show](const QString &, const QVariant &, const QVariant &) { show(); });
    QObject::connect(popup, &QComboBox::activated, popup, [popup, key](int index) {
        KMDefaultKeys::sharedGroupDefaults()->setIntegerForKey(popup->itemData(index).toInt(), key);
    });
}

void choosePopupTag(QComboBox *popup, int tag)
{
    const int index = popup->findData(tag);
    if (index < 0)
        return;
    popup->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted by hand; the bound handler that
    // stores the tag listens to that signal alone. A tag without an item has already returned,
    // leaving both display and setting alone.
    emit popup->activated(index);
}

CalendarPreferencesViewController::CalendarPreferencesViewController(QWidget *parent) : PreferencePane(parent)
{
    setObjectName(QStringLiteral("CalendarPreferences"));
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    defaultCalendarPopup = new QPushButton(this);
    defaultCalendarPopup->setObjectName(QStringLiteral("defaultCalendarPopup"));
    m_calendarMenu = new QMenu(defaultCalendarPopup);
    defaultCalendarPopup->setMenu(m_calendarMenu);
    connect(m_calendarMenu, &QMenu::triggered, this, [this](QAction *item) {
        // Menu items without data are ignored, so the button shows only items that carry a value.
        if (item->data().isValid())
            selectItemInPopup(item);
    });
    form->addRow(KMLocalizedString(QStringLiteral("Default calendar:")), defaultCalendarPopup);

    weekSetupPopup = new QComboBox(this);
    weekSetupPopup->addItem(KMLocalizedString(QStringLiteral("Seven days")), 0);
    weekSetupPopup->addItem(KMLocalizedString(QStringLiteral("Work week")), 1);
    weekSetupPopup->addItem(KMLocalizedString(QStringLiteral("Work week from Monday")), 2);
    // Binding shows the stored tag at once, so the items must already have been added; on an empty
    // pop-up findData would find nothing.
    bindPopupToIntegerSetting(weekSetupPopup, QStringLiteral("KMWeekViewSetup"));
    connect(weekSetupPopup, &QComboBox::activated, this, [this] { weekSetupOptionChanged(); });
    form->addRow(KMLocalizedString(QStringLiteral("Week view:")), weekSetupPopup);

    // Weekday names in the user's language; tag 1 is Sunday.
    QStringList days;
    // standaloneDayName takes Qt's numbering, so tag 1 asks for day 7 (Sunday), tag 2 for day 1
    // (Monday) and tag 7 for day 6 (Saturday). Entry i of the list belongs to tag i + 1.
    for (int tag = 1; tag <= 7; ++tag)
        days << QLocale().standaloneDayName(tag == 1 ? 7 : tag - 1, QLocale::LongFormat);
    // The week view may start on today's weekday (0, its default) or on a fixed weekday.
    weekViewFDOWPopup = new QComboBox(this);
    weekViewFDOWPopup->setObjectName(QStringLiteral("weekViewFDOWPopup"));
    weekViewFDOWPopup->addItem(KMLocalizedString(QStringLiteral("Today")), 0);
    for (int i = 0; i < 7; ++i)
        weekViewFDOWPopup->addItem(days[i], i + 1);
    bindPopupToIntegerSetting(weekViewFDOWPopup, QStringLiteral("KMFirstDayOfWeekView"));
    form->addRow(KMLocalizedString(QStringLiteral("Week view starts on:")), weekViewFDOWPopup);

    // The month grids (the mini month among them) start on a weekday, 1 Sunday to 7 Saturday;
    // the default is the locale's first weekday.
    monthViewFDOWPopup = new QComboBox(this);
    monthViewFDOWPopup->setObjectName(QStringLiteral("monthViewFDOWPopup"));
    for (int i = 0; i < 7; ++i)
        monthViewFDOWPopup->addItem(days[i], i + 1);
    bindFirstDayOfMonthPopup(monthViewFDOWPopup);
    form->addRow(KMLocalizedString(QStringLiteral("Month view starts on:")), monthViewFDOWPopup);

    alarmSoundPopup = AlarmSoundTryOut::makeSoundPopup(this, kSoundKey, [this] { alarmSoundSelected(); });
    form->addRow(KMLocalizedString(QStringLiteral("Alarm sound:")), alarmSoundPopup);
    outer->addLayout(form);

    auto *hours = new QPushButton(KMLocalizedString(QStringLiteral("Work Hours…")), this);
    hours->setObjectName(QStringLiteral("editHours"));
    connect(hours, &QPushButton::clicked, this, &CalendarPreferencesViewController::editHours);
    outer->addWidget(hours, 0, Qt::AlignLeft);
    outer->addStretch(1);
}

// Members are destroyed before the QWidget base deletes its children, so the selector goes while
// the menu it was built on still exists.
CalendarPreferencesViewController::~CalendarPreferencesViewController() = default;

QString CalendarPreferencesViewController::toolbarItemLabel() const
{
    return KMLocalizedString(QStringLiteral("Calendar"));
}

void CalendarPreferencesViewController::selectItemInPopup(QAction *item)
{
    // Held through a QPointer, so it turns null if the menu deletes the action. A null item clears
    // the button's text and icon.
    m_selectedItem = item;
    defaultCalendarPopup->setText(item ? item->text() : QString());
    defaultCalendarPopup->setIcon(item ? item->icon() : QIcon());
}

void CalendarPreferencesViewController::viewWillAppear()
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    km::ostore::ManagedObject *calendar = store ? KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store) : nullptr;
    const AlmanderID identifier = AlmanderID::AlmanderIDFromObject(calendar);
    // The pane can appear many times but the selector is built once. Later appearances hand it the
    // current default and have its menu updated, which picks up a default changed in the meantime.
    if (calendarSelector) {
        calendarSelector->selectCalendarWithAlmanderID(identifier);
        calendarSelector->updateCalendarMenu();
    } else {
        calendarSelector = std::make_unique<KMDCalendarSelector>(m_calendarMenu, identifier);
        calendarSelector->setDelegate(this);
    }
    if (QAction *item = calendarSelector->selectedMenuItem()) {
        selectItemInPopup(item);
        return;
    }
    KM_LOG_WARN(QStringLiteral("CalendarSelector couldn't find default calendar"));
    calendarSelector->selectFirstAvailableCalendar();
    QAction *first = calendarSelector->selectedMenuItem();
    selectItemInPopup(first);
    // As if the user had chosen it: the selector tells this pane, which stores it.
    if (first)
        first->trigger();
}

void CalendarPreferencesViewController::viewDidAppear() { applyFDOWLogic(); }

void CalendarPreferencesViewController::calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *,
                                                                               const AlmanderID &identifier)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store)
        return;
    KMCalCalendarStoreLookups::fetchObjectWithIDAndPerformBlock(
        store, identifier, [](km::ostore::ManagedObject *object, KMCalCalendarStore *objectStore) {
            // An identifier that finds nothing, or an object that is not a calendar, leaves the
            // default as it was.
            if (object && dynamic_cast<KMCalCalendar *>(object))
                KMCalCalendarStoreDefaultCalendars::setDefaultEventCalendar(objectStore, object);
        });
}

void CalendarPreferencesViewController::weekSetupOptionChanged() { applyFDOWLogic(); }

// The rule reads the pop-ups, not the settings. With day 5 shown, choosing set-up 2 shows and
// stores day 2 and disables the pop-up; going back to set-up 0 enables it again, but day 2 stays.
// The inner test avoids storing the day again when it is already 2.
void CalendarPreferencesViewController::applyFDOWLogic()
{
    if (weekSetupPopup->currentData().toInt() == 2) {
        if (weekViewFDOWPopup->currentData().toInt() != 2)
            choosePopupTag(weekViewFDOWPopup, 2);
        weekViewFDOWPopup->setEnabled(false);
    } else {
        weekViewFDOWPopup->setEnabled(true);
    }
}

void CalendarPreferencesViewController::alarmSoundSelected() { AlarmSoundTryOut::queueTryOut(kSoundKey); }

void CalendarPreferencesViewController::editHours()
{
    // open returns at once, so the sheet has to live on the heap and deletes itself when closed.
    // The finished handler clears the pointer without waiting for that deletion.
    auto *sheet = new WorkHoursPreferencesController(window());
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    workHoursController = sheet;
    connect(sheet, &QDialog::finished, this, [this] { workHoursController = nullptr; });
    sheet->open();
}
