/*
 * Fills the editor from an event and keeps the dependent values in step while the user edits.
 * Setup loads the values, settles on a calendar, refreshes the options and sections, and only then
 * starts monitoring a repeating event. New events take the same path, from an event made in a
 * temporary store. A calendar pick arrives through the selector, and setCalendarID announces it at
 * once, so the question about the series runs inside that call. A refused change stays in place
 * until a later turn of the event loop, when the remembered value is written back.
 */
#include "editors/KMDEventEditorController.h"

#include "editors/KMDCalSpanRequest.h"
#include "editors/KMDEditorFieldPicker.h"
#include "editors/TagChooserController.h"
#include "intermediary/BXAttendee.h"
#include "intermediary/BXCalendarItem.h"
#include "model/KMCalAlarm.h"
#include "model/KMCalCalendar.h"
#include "model/KMCalCalendarEK.h"
#include "model/KMCalEvent.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMLocation.h"
#include "model/KMTag.h"
#include "model/NotesContainer.h"
#include "platform/base/KMLocalizedString.h"
#include "store/KMCalCalendarStore.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreFetchRequests.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "store/KMCalTemporaryCalendarStore.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QMenu>
#include <QTimer>

using km::ostore::ManagedObject;

namespace {

// The keys whose change on a repeating event asks which occurrences it applies to.
const char *const kMonitoredKeys[] = {"calendarID",
                                      "recurrenceType",
                                      "recurrenceInterval",
                                      "recurrenceDaysOfTheWeek",
                                      "recurrenceDaysOfTheMonth",
                                      "recurrenceMonthsOfTheYear",
                                      "nthWeekDaysOfTheMonth"};

// Options that an event on an EK calendar keeps. The strings must match the type names in
// allSubEditors, because they are compared with the option identifiers.
const QStringList &ekEnabledOptions()
{
    static const QStringList options{QStringLiteral("Icon"), QStringLiteral("Comments"), QStringLiteral("URL")};
    return options;
}

// Empty for a null object, a missing value or a value of another type. Callers rely on this when
// no calendar was found and pass nullptr without a check.
QString zoneName(const ManagedObject *object, QStringView key)
{
    const QVariant v = object ? object->value(key) : QVariant();
    return v.metaType() == QMetaType::fromType<km::TimeZone>() ? v.value<km::TimeZone>().name() : QString();
}

// Gives an invalid QVariant for a null attendee or one without a snapshot; loadEvent drops such
// entries from the list. The almanderID entry lets an edited attendee be matched with its stored
// one.
QVariant attendeeMap(ManagedObject *attendee)
{
    if (!attendee)
        return {};
    const std::shared_ptr<BXAttendee> snapshot = BXAttendee::initWithKMCalAttendee(attendee);
    if (!snapshot)
        return {};
    return QVariantMap{{QStringLiteral("name"), snapshot->commonName()},
                       {QStringLiteral("email"), snapshot->email()},
                       {QStringLiteral("address"), snapshot->address()},
                       {QStringLiteral("status"), attendee->value(u"participationStatus")},
                       {QStringLiteral("almanderID"), AlmanderID::AlmanderIDFromObject(attendee).stringValue()}};
}

QColor qColor(const std::optional<km::Color> &color) { return color ? color->toQColor() : QColor(); }

KMCalCalendar *calendarWithID(const AlmanderID &identifier)
{
    KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
    if (!store || identifier.isNull())
        return nullptr;
    return dynamic_cast<KMCalCalendar *>(KMCalCalendarStoreLookups::fetchObjectWithID(store, identifier));
}

} // namespace

KMDEventEditorController::KMDEventEditorController(QWidget *parent)
    : KMDCalendarItemEditorController(parent)
{
}

// Disconnects while this class's members still exist, since the handlers use m_monitoredValues.
KMDEventEditorController::~KMDEventEditorController() { stopKVOMonitoring(); }

bool KMDEventEditorController::EditorSupportsItem(const ManagedObject *item)
{
    const auto *event = dynamic_cast<const KMCalEvent *>(item);
    if (!event || !event->isEditable())
        return false;
    ManagedObject *calendar = event->calendar();
    if (auto *ek = dynamic_cast<KMCalCalendarEK *>(calendar)) {
        const km::syscal::EKCalendarPtr system = ek->ekCalendar();
        // Type 4 is the birthday case named in the header. When the system object is null this
        // check is skipped, and the event stays supported unless the travel check below turns it
        // down.
        if (system && system->type() == 4)
            return false;
    }
    if (const auto *cal = dynamic_cast<const KMCalCalendar *>(calendar); cal && cal->isTravelCalendar())
        return false;
    return true;
}

// ---- set-up ----

void KMDEventEditorController::setupEditorWithEvent(KMCalEvent *event)
{
    if (!event)
        return;
    if (!event->isEditable()) {
        // A non-editable event loads nothing. The cancel waits for the event loop so that the
        // delegate does not close the editor while the caller is still inside this method.
        setDiscardChanges(true);
        QPointer<KMDEventEditorController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->delegate())
                self->delegate()->cancelEditor(self.data());
        });
        return;
    }
    setSetupIsDone(false);
    loadEvent(event);
    // Needs the calendar ID that loadEvent stored. It may settle on another calendar, so the
    // account type is read from the selector afterwards, and the options, which depend on the
    // account type, are refreshed after that.
    _updateCalendarList();
    setEventAccountType(m_calendarSelector && m_calendarSelector->isSelectedCalendarAnEKCalendar() ? 1 : 0);
    refreshOptions();
    _addSectionsRequiredForCurrentInfo();
    _addSectionsFromUserPreferences();
    setDiscardChanges(false);
    // Begins after loading and calendar selection, so that on an editor not yet monitored neither
    // of them raises the question about the series. An exception is not monitored.
    if (hasRecurrence() && !m_isException)
        startKVOMonitoring();
    setSetupIsDone(true);
}

void KMDEventEditorController::loadEvent(KMCalEvent *event)
{
    setObjectID(AlmanderID::AlmanderIDFromObject(event));
    setItemTitle(event->title());
    setTitleColor(event->color().toQColor());
    const std::optional<km::Date> occurrence = event->effectiveOccurrenceDate();
    // An occurrence date takes precedence over the stored start, so an occurrence opens at its own
    // date; with neither, a default km::Date is used.
    setStartDate((occurrence ? *occurrence : event->startDate().value_or(km::Date())).toQDateTime());
    setEndDate(event->endDate().value_or(km::Date()).toQDateTime());

    auto *calendar = dynamic_cast<KMCalCalendar *>(event->calendar());
    QString start = zoneName(event, u"startDateTimeZone");
    QString end = zoneName(event, u"endDateTimeZone");
    // The calendar's zone stands in only when both are empty. With a start zone of Europe/Paris
    // and no end zone, the end stays empty instead of taking the calendar's zone.
    if (start.isEmpty() && end.isEmpty()) {
        const QString calendarZone = zoneName(calendar, u"timeZone");
        start = end = calendarZone;
    }
    setStartDateTimeZone(start);
    setEndDateTimeZone(end);

    const km::ostore::ObjectList locations = event->toMany(u"locations");
    setLocation(locations.isEmpty() ? nullptr : dynamic_cast<const KMLocation *>(locations.first().get()));
    const QString icon = event->icon();
    setIcon(icon.isEmpty() ? QString() : icon);
    setItemColor(qColor(event->itemColor()));

    m_calendarTitle = calendar ? calendar->title() : QString();
    m_calendarColor = calendar ? qColor(calendar->color()) : QColor();
    uint mask = kAllAvailabilities;
    if (auto *ek = dynamic_cast<KMCalCalendarEK *>(calendar))
        if (const km::syscal::EKCalendarPtr system = ek->ekCalendar())
            mask = uint(system->supportedEventAvailabilities());
    setCalendarAvailabilityMask(mask);
    // Written directly and announced without a comparison, unlike in setCalendarID, so listeners
    // hear of a load even when the calendar is the same as before.
    m_calendarID = calendar ? AlmanderID::AlmanderIDFromObject(calendar) : AlmanderID();
    emit calendarIDChanged();

    // Comes before the busy status: in an editor marked as new, setIsAllDay may set a busy status
    // of its own, which the event's value must then replace.
    setIsAllDay(event->isAllDay());
    setSensitivity(int(event->sensitivity()));
    setBusyStatus(int(event->busyStatus()));
    setURL(event->value(u"url").toString());

    const bool repeats = event->hasRecurrence();
    setHasRecurrence(repeats);
    m_eventOriginallyHadRecurrence = repeats;
    m_eventOriginallyHadAttendees = event->hasAttendee();
    setRecurrenceReferenceTime(event->startTime());
    // -1 means that no span was chosen yet; observedKeyChanged asks only while it holds.
    m_spanOfChanges = -1;
    setIsException(event->isDetached());
    m_isRootEvent = event->isRootEvent();

    editorValues().readNotesWithNotesInfo(dynamic_cast<const NotesContainer *>(event->notesInfo()));
    emit notesChanged();
    emit notesAreRichTextChanged();

    QVariantList tags;
    for (const auto &tag : event->tags())
        if (const auto *t = dynamic_cast<const KMTag *>(tag.get()))
            tags << TagChooserController::DictionaryForTag(t);
    setTags(tags);

    if (repeats) {
        if (const KMCalRecurrenceRule *rule = event->recurrenceRule()) {
            // In the loop below, a key plus "Changed" must name a signal, as recurrenceType does
            // with recurrenceTypeChanged, because the call is resolved by name at run time.
            // calendarID is left out, as it was announced above.
            editorValues().setupRecurrenceFieldsUsingRecurrenceRule(*rule);
            // The values were set underneath the setters: the panes hear of them here.
            for (const char *key : kMonitoredKeys)
                if (qstrcmp(key, "calendarID") != 0)
                    QMetaObject::invokeMethod(this, (QByteArray(key) + "Changed").constData());
            emit recurrenceEndChanged();
        }
    } else {
        setIsException(false);
    }

    QVariantList alarms;
    for (const auto &alarm : event->orderedAlarms()) {
        const auto *a = dynamic_cast<const KMCalAlarm *>(alarm.get());
        if (!a)
            continue;
        if (a->usesRelativeTrigger())
            alarms << QVariantMap{{QStringLiteral("relativeTrigger"), a->relativeTrigger().value_or(0.0)}};
        else
            alarms << QVariantMap{{QStringLiteral("absoluteTriggerDate"), a->absoluteTriggerDate()->toQDateTime()}};
    }
    setAlarms(alarms);

    setMeetingOrganizer(attendeeMap(event->toOne(u"organizer")));
    QVariantList attendees;
    for (const auto &attendee : event->toMany(u"attendees"))
        if (const QVariant map = attendeeMap(attendee.get()); map.isValid())
            attendees << map;
    setAttendees(attendees);
    // Kept for EK calendars only. nullopt means that no list was kept, which differs from the
    // empty list of an event without attendees.
    m_originalEKAttendees = isEKCalendarID(m_calendarID) ? std::optional<QVariantList>(attendees) : std::nullopt;
}

void KMDEventEditorController::setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date referenceTime,
                                                                                   bool useExactTime)
{
    const std::shared_ptr<KMCalTemporaryCalendarStore> temp = KMCalTemporaryCalendarStore::TemporaryStore();
    // The event lives in the temporary store, so the store must last until the values are copied
    // into the editor; it is given up by hand below.
    temp->setAutomaticallyInvalidateStore(false);
    KMCalEvent *event = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, referenceTime.seconds(), useExactTime, temp.get());
    if (event)
        setupEditorWithEvent(event);
    temp->invalidateStoreReference();
    m_originalReferenceTime = referenceTime.seconds();
    m_originallyRequiredExactTime = useExactTime;
    // The event counts as new from here on, and the ID is cleared because loadEvent took it from
    // the temporary event, whose store has been given up.
    setIsNewItem(true);
    setObjectID(std::nullopt);
}

void KMDEventEditorController::setupEditorWithNewBXCalendarItem(const std::shared_ptr<BXCalendarItem> &item)
{
    if (!item)
        return;
    m_bxCalendarItem = item;
    const std::shared_ptr<KMCalTemporaryCalendarStore> temp = KMCalTemporaryCalendarStore::TemporaryStore();
    temp->setAutomaticallyInvalidateStore(false);
    // An item without a start date begins now. Only the start, all-day state, end and title are
    // taken from the item; the rest are the defaults of a new event.
    const double start = item->startDate().value_or(km::Date::now()).seconds();
    KMCalEvent *event = KMCalEvent::eventWithDefaultsUsingCalendar(nullptr, start, true, temp.get());
    if (event) {
        event->setIsAllDay(item->isAllDay());
        event->setEndDate(item->endDate());
        event->setTitle(item->title());
        setupEditorWithEvent(event);
    }
    temp->invalidateStoreReference();
    m_originalCalendarItem = item;
    setIsNewItem(true);
    setObjectID(std::nullopt);
}

// ---- hooks ----

SubEditorViewController *KMDEventEditorController::timeChooserController()
{
    return subEditorController() ? subEditorController()->timeChooser() : nullptr;
}

QList<SubEditorSectionInfo> KMDEventEditorController::allSubEditors() const
{
    QList<SubEditorSectionInfo> out;
    for (const char *type : {"Icon", "Tags", "Attendees", "Comments", "URL"})
        if (auto info = SubEditorSectionInfo::SubEditorInfoForType(QString::fromLatin1(type)))
            out << *info;
    return out;
}

QStringList KMDEventEditorController::_sectionsRequiredForCurrentInfo() const
{
    QStringList sections = KMDCalendarItemEditorController::_sectionsRequiredForCurrentInfo();
    if (!m_attendees.isEmpty())
        sections << QStringLiteral("Attendees");
    return sections;
}

bool KMDEventEditorController::enableSubEditorOptionAtIndex(int index)
{
    // Account type 1 means an EK calendar. There, Icon, Comments and URL follow the base rule,
    // Attendees is enabled only when the event has some, and Tags is off.
    if (accountType() != 1)
        return KMDCalendarItemEditorController::enableSubEditorOptionAtIndex(index);
    const QString type = identifierForSubEditorOptionAtIndex(index);
    if (ekEnabledOptions().contains(type))
        return KMDCalendarItemEditorController::enableSubEditorOptionAtIndex(index);
    if (type == QLatin1String("Attendees"))
        return !m_attendees.isEmpty();
    return false;
}

QString KMDEventEditorController::toolTipForSubEditorOptionAtIndex(int index)
{
    const QString base = KMDCalendarItemEditorController::toolTipForSubEditorOptionAtIndex(index);
    if (accountType() != 1 || ekEnabledOptions().contains(identifierForSubEditorOptionAtIndex(index)))
        return base;
    return QStringLiteral("%1. %2").arg(base, KMLocalizedString(QStringLiteral("Not available for EK Events")));
}

std::optional<KMFetchRequest> KMDEventEditorController::triggerFetchRequest() const
{
    return KMCalCalendarStoreFetchRequests::fetchRequestForAllObjectsOfType(QStringLiteral("KMCalEventTemplate"));
}

void KMDEventEditorController::_initialAwakeSetup()
{
    KMDCalendarItemEditorController::_initialAwakeSetup();
    if (QObject *time = timeChooserController())
        time->setProperty("disableRecurrenceEditing", false);
    if (QComboBox *popUp = calendarPopUp())
        connect(popUp, &QComboBox::activated, this, [this](int index) {
            // Matched by ID rather than by index, since the pop-up leaves out menu entries without
            // an ID. With a menu of a separator, A and B, pop-up index 1 is B but menu index 1 is
            // A.
            const QVariant data = calendarPopUp()->itemData(index);
            if (!m_calendarSelector || !calendarMenu())
                return;
            for (QAction *action : calendarMenu()->actions())
                if (action->data() == data) {
                    m_calendarSelector->calendarSelected(action);
                    return;
                }
        });
}

void KMDEventEditorController::_updateAllBindingsAddBinding(bool add)
{
    if (QObject *time = timeChooserController()) {
        bindPair(time, "isException", "disableRecurrenceEditing", add);
        bindPair(time, "startDateTimeZone", "startDateTimeZone", add);
        bindPair(time, "endDateTimeZone", "endDateTimeZone", add);
    }
    KMDCalendarItemEditorController::_updateAllBindingsAddBinding(add);
    SubEditorFactory *factory = subEditorController();
    if (!factory)
        return;
    QObject *status = factory->statusChooser();
    bindPair(status, "calendarAvailabilityMask", "calendarAvailabilityMask", add);
    bindPair(status, "busyStatus", "busyStatus", add);
    bindPair(status, "sensitivity", "sensitivity", add);
    bindPair(status, "_busyStatusWasExplicitlySet", "busyStatusExplicitlySet", add);
    QObject *attendees = factory->attendeeChooser();
    bindPair(attendees, "attendees", "attendees", add);
    bindPair(attendees, "accountType", "accountType", add);
    bindPair(attendees, "meetingOrganizer", "organizer", add);
}

void KMDEventEditorController::refreshOptions()
{
    if (KMDEditorFieldPicker *picker = fieldPicker())
        picker->refreshInfoOnExistingOptions();
}

// ---- calendar ----

bool KMDEventEditorController::isEKCalendarID(const AlmanderID &identifier) const
{
    return !identifier.isNull() && identifier.isIDForEKObject();
}

void KMDEventEditorController::_updateCalendarList()
{
    if (!m_calendarSelector) {
        m_calendarSelector = std::make_unique<KMDCalendarSelector>(calendarMenu(), m_calendarID);
        m_calendarSelector->setDelegate(this);
    } else {
        m_calendarSelector->selectCalendarWithAlmanderID(m_calendarID);
        m_calendarSelector->updateCalendarMenu();
    }
    // Falls back in steps: the event's calendar, then the store's default, then the first
    // available one. The menu is updated after each choice, before the selection is tested again.
    if (!m_calendarSelector->selectedMenuItem()) {
        KMCalCalendarStore *store = KMCalCalendarStore::defaultCalendarStore();
        if (ManagedObject *fallback = store ? KMCalCalendarStoreDefaultCalendars::defaultEventCalendar(store) : nullptr) {
            qWarning().noquote() << "KMDEventEditorController couldn't select the calendar for this event.  Selecting default calendar instead.";
            m_calendarSelector->selectCalendarWithAlmanderID(AlmanderID::AlmanderIDFromObject(fallback));
            m_calendarSelector->updateCalendarMenu();
        }
    }
    if (!m_calendarSelector->selectedMenuItem()) {
        qWarning().noquote() << "KMDEventEditorController couldn't select the default calendar.  Selecting first available calendar.";
        m_calendarSelector->selectFirstAvailableCalendar();
        m_calendarSelector->updateCalendarMenu();
    }
    QAction *item = m_calendarSelector->selectedMenuItem();
    if (!item) {
        qWarning().noquote() << QStringLiteral("%1 can't find any suitable calendars").arg(QLatin1String(Q_FUNC_INFO));
        return;
    }
    fillCalendarPopUp();
    // A fallback differs from the event's calendar, so it takes the same call as a pick in the
    // pop-up instead of changing only what is displayed.
    if (!(m_calendarSelector->selectedCalendarID() == m_calendarID))
        m_calendarSelector->calendarSelected(item);
}

void KMDEventEditorController::fillCalendarPopUp()
{
    QComboBox *popUp = calendarPopUp();
    if (!popUp || !calendarMenu())
        return;
    const QSignalBlocker blocker(popUp);
    popUp->clear();
    for (QAction *action : calendarMenu()->actions()) {
        if (!action->data().canConvert<AlmanderID>())
            continue;
        popUp->addItem(action->icon(), action->text(), action->data());
        if (action->data().value<AlmanderID>() == m_calendarSelector->selectedCalendarID())
            popUp->setCurrentIndex(popUp->count() - 1);
    }
}

void KMDEventEditorController::calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *, const AlmanderID &identifier)
{
    const AlmanderID previousID = m_calendarID;
    const KMCalCalendar *previous = calendarWithID(previousID);
    setCalendarID(identifier);
    // When a refused question set the flag during setCalendarID, the account type, availability
    // and zones still belong to the old calendar and must stay so; the queued roll-back then
    // restores the ID and the pop-up.
    if (m_calendarRollBackPending)
        return; // refused: the roll-back selects the previous calendar again
    setEventAccountType(isEKCalendarID(identifier) ? 1 : 0);
    refreshOptions();
    const KMCalCalendar *calendar = calendarWithID(identifier);
    uint mask = kAllAvailabilities;
    if (auto *ek = dynamic_cast<KMCalCalendarEK *>(const_cast<KMCalCalendar *>(calendar)))
        if (const km::syscal::EKCalendarPtr system = ek->ekCalendar())
            mask = uint(system->supportedEventAvailabilities());
    setCalendarAvailabilityMask(mask);
    if (calendar) {
        m_calendarTitle = calendar->title();
        m_calendarColor = qColor(calendar->color());
    }
    const QString zone = zoneName(calendar, u"timeZone");
    if (!zone.isEmpty()) {
        setStartDateTimeZone(zone);
        setEndDateTimeZone(zone);
    } else {
        // A new calendar without a zone clears the zones only when both equal the old calendar's,
        // as inherited ones do. Leaving a Europe/Paris calendar, Paris and Paris are cleared,
        // while Paris and Asia/Tokyo both stay.
        const QString previousZone = zoneName(previous, u"timeZone");
        if (!previousZone.isEmpty() && m_startZone == previousZone && m_endZone == previousZone) {
            setStartDateTimeZone(QString());
            setEndDateTimeZone(QString());
        }
    }
    fillCalendarPopUp();
}

// ---- all-day rule ----

void KMDEventEditorController::setIsAllDay(bool allDay)
{
    // Compares with the old state, so it must run before the base setter. Going from timed to
    // all-day gives 1, going back gives 0, and setting the same state again leaves the busy status
    // alone.
    if (isNewItem() && !m_busyStatusWasExplicitlySet && allDay != isAllDay())
        setBusyStatus(allDay ? 1 : 0);
    KMDCalendarItemEditorController::setIsAllDay(allDay);
}

// ---- observation ----

QVariant KMDEventEditorController::monitoredValue(const char *key) const { return property(key); }

void KMDEventEditorController::snapshotMonitoredValues()
{
    // The baseline for later comparisons: the change handler receives no old value, and a refused
    // change is rolled back to what is stored here.
    for (const char *key : kMonitoredKeys)
        m_monitoredValues.insert(key, monitoredValue(key));
}

void KMDEventEditorController::startKVOMonitoring()
{
    if (m_kvoMonitoringEnabled)
        return;
    // The flag prevents a second set of connections, which would handle a change twice. The
    // snapshot comes before connecting so that the first signal finds a value to compare with.
    m_kvoMonitoringEnabled = true;
    snapshotMonitoredValues();
    using Base = KMDCalendarItemEditorController;
    const auto watch = [this](auto signal, const char *key) {
        m_monitorConnections << connect(this, signal, this, [this, key] { observedKeyChanged(key); });
    };
    // This list and kMonitoredKeys must hold the same keys. A key watched here but absent there
    // would have no baseline, and a refusal would write back an invalid QVariant.
    watch(&KMDEventEditorController::calendarIDChanged, "calendarID");
    watch(&Base::recurrenceTypeChanged, "recurrenceType");
    watch(&Base::recurrenceIntervalChanged, "recurrenceInterval");
    watch(&Base::recurrenceDaysOfTheWeekChanged, "recurrenceDaysOfTheWeek");
    watch(&Base::recurrenceDaysOfTheMonthChanged, "recurrenceDaysOfTheMonth");
    watch(&Base::recurrenceMonthsOfTheYearChanged, "recurrenceMonthsOfTheYear");
    watch(&Base::nthWeekDaysOfTheMonthChanged, "nthWeekDaysOfTheMonth");
}

void KMDEventEditorController::stopKVOMonitoring()
{
    if (!m_kvoMonitoringEnabled)
        return;
    m_kvoMonitoringEnabled = false;
    for (const auto &connection : std::as_const(m_monitorConnections))
        disconnect(connection);
    m_monitorConnections.clear();
}

void KMDEventEditorController::observedKeyChanged(const char *key)
{
    const QVariant oldValue = m_monitoredValues.value(key);
    const QVariant newValue = monitoredValue(key);
    if (oldValue == newValue)
        return;
    const auto accept = [&] { m_monitoredValues.insert(key, newValue); };
    // Accepted without asking during a roll-back, for an event that did not repeat when loaded,
    // for an exception, and once a span was chosen: one answer covers later changes until the next
    // load.
    if (m_rollingBackKVOChange || !m_eventOriginallyHadRecurrence || m_isException || m_spanOfChanges != -1) {
        accept();
        return;
    }
    const bool isCalendar = qstrcmp(key, "calendarID") == 0;
    if (!isCalendar && m_willRollBackKVOChange) {
        // Rolled back with the pending one, unasked.
    } else if (isCalendar ? KMDCalSpanRequest::confirmChangeCalendarInEditor() : KMDCalSpanRequest::confirmChangeRecurrenceRule()) {
        // An accepted calendar change records span 2, a repeat change span 1. Neither is -1, so
        // the question is not put again.
        m_spanOfChanges = isCalendar ? 2 : 1;
        accept();
        return;
    }
    m_willRollBackKVOChange = true;
    if (isCalendar)
        m_calendarRollBackPending = true;
    // The key is copied for the queued call. Writing back waits for the event loop because the
    // setter and other listeners of this signal may still be at work with the new value.
    const QByteArray name(key);
    QPointer<KMDEventEditorController> self(this);
    QTimer::singleShot(0, this, [self, name, oldValue] {
        if (!self)
            return;
        // A refusal leaves the baseline alone: for an interval changed from 1 to 2 it stays 1
        // while the property is 2, and the write below brings the property back to 1. The flag
        // lets other monitored keys that change along with the write pass without a question.
        self->m_rollingBackKVOChange = true;
        self->setProperty(name.constData(), oldValue);
        qInfo().noquote() << QStringLiteral("Setting: %1 to %2").arg(QString::fromLatin1(name), oldValue.toString());
        self->m_monitoredValues.insert(name, oldValue);
        // Restoring the ID alone would leave the refused calendar chosen in the selector and the
        // pop-up, so both are brought back to m_calendarID.
        if (self->m_calendarRollBackPending && name == "calendarID") {
            self->m_calendarRollBackPending = false;
            if (self->m_calendarSelector) {
                self->m_calendarSelector->selectCalendarWithAlmanderID(self->m_calendarID);
                self->m_calendarSelector->updateCalendarMenu();
            }
            self->fillCalendarPopUp();
        }
        self->m_rollingBackKVOChange = false;
        self->m_willRollBackKVOChange = false;
    });
}

// ---- values ----

void KMDEventEditorController::setStartDateTimeZone(const QString &zone)
{
    // Does nothing for an equal value, like the setters below, so a bound pane that writes back
    // what it was told ends the exchange.
    if (zone == m_startZone)
        return;
    m_startZone = zone;
    emit startDateTimeZoneChanged();
}

void KMDEventEditorController::setEndDateTimeZone(const QString &zone)
{
    if (zone == m_endZone)
        return;
    m_endZone = zone;
    emit endDateTimeZoneChanged();
}

void KMDEventEditorController::setIsException(bool on)
{
    if (on == m_isException)
        return;
    m_isException = on;
    emit isExceptionChanged();
}

void KMDEventEditorController::setCalendarAvailabilityMask(uint mask)
{
    if (mask == m_availabilityMask)
        return;
    m_availabilityMask = mask;
    emit calendarAvailabilityMaskChanged();
}

void KMDEventEditorController::setBusyStatusWasExplicitlySet(bool on)
{
    if (on == m_busyStatusWasExplicitlySet)
        return;
    m_busyStatusWasExplicitlySet = on;
    emit busyStatusWasExplicitlySetChanged();
}

void KMDEventEditorController::setAttendees(const QVariantList &attendees)
{
    if (attendees == m_attendees)
        return;
    m_attendees = attendees;
    emit attendeesChanged();
}

void KMDEventEditorController::setMeetingOrganizer(const QVariant &organizer)
{
    if (organizer == m_organizer)
        return;
    m_organizer = organizer;
    emit meetingOrganizerChanged();
}

void KMDEventEditorController::setEventAccountType(qint64 type)
{
    if (type == accountType())
        return;
    setAccountType(type);
    emit accountTypeChanged();
}

// Listeners run inside the emit, among them the question about a monitored series. This setter
// changes the ID alone; account type, availability, zones and title follow in
// calendarSelectorDidSelectCalendarWithID.
void KMDEventEditorController::setCalendarID(const AlmanderID &identifier)
{
    if (identifier == m_calendarID)
        return;
    m_calendarID = identifier;
    emit calendarIDChanged();
}
