// The item editors' location: the title and address fields, the live search of places and contacts
// as the title is typed, the computer's position it searches near, and the location written into or
// compared with a stored item.
#include "editors/KMDCalendarItemEditorController.h"

#include "editors/KMDEditorContactSearch.h"
#include "foundation/NSAlertBlocks.h"
#include "foundation/TornelBlockTimer.h"
#include "model/KMLocation.h"
#include "platform/base/LocalizedKey.h"
#include "platform/base/Log.h"

#include <QApplication>
#include <QLabel>

namespace {

// Tops of the calendar pop-up without and with an address line. The second is only a part of the
// result: updateLocationConstraints adds the distance from the location field down to the address
// field.
constexpr int kCalendarTopWithoutAddress = 31;
constexpr int kCalendarTopWithAddress = 26;

} // namespace

void KMDCalendarItemEditorController::setLocation(const KMLocation *location)
{
    // The location is read into a temporary so that the setters still see the old values in
    // m_location. Loaded straight into m_location, the title would compare as unchanged, and
    // neither the field nor the signal would follow.
    KMDEditorLocation loaded;
    loaded.setLocation(location);
    setLocationTitle(loaded.locationTitle);
    setLocationDescription(loaded.locationDescription);
    m_location.locationCoordinates = loaded.locationCoordinates;
    m_location.locationObjectID = loaded.locationObjectID;
}

void KMDCalendarItemEditorController::setLocationTitle(const QString &title)
{
    // An unchanged title ends here, which also stops a two-way binding from echoing the value back
    // and forth.
    if (title == m_location.locationTitle)
        return;
    m_location.locationTitle = title;
    // The field is written only when it shows something else, so text that is already right is not
    // set again.
    if (m_locationField && m_locationField->text() != title)
        m_locationField->setText(title);
    if (title.isEmpty())
        updateLocationPlaceholder();
    emit locationTitleChanged();
}

void KMDCalendarItemEditorController::setLocationDescription(const QString &description)
{
    // The comparison has to come before the assignment. The field, placeholder and layout are
    // refreshed even for an equal value, so setting an empty description on a new editor still
    // hides the address line; only the signal depends on a real change.
    const bool changed = description != m_location.locationDescription;
    m_location.locationDescription = description;
    if (m_addressField)
        m_addressField->setText(description);
    updateLocationPlaceholder();
    updateLocationConstraints();
    if (changed)
        emit locationDescriptionChanged();
}

void KMDCalendarItemEditorController::updateLocationPlaceholder()
{
    if (!m_locationField)
        return;
    // An address without a title asks for the missing title; in the other cases the general
    // wording is used.
    const bool titleOnly = m_location.locationTitle.isEmpty() && !m_location.locationDescription.isEmpty();
    m_locationField->setPlaceholderText(titleOnly ? L("Location Title") : L("Location"));
}

void KMDCalendarItemEditorController::updateLocationConstraints()
{
    if (!m_addressField)
        return;
    if (m_location.locationDescription.isEmpty()) {
        m_addressField->hide();
        m_calendarPopUpTop = m_showCalendarPicker ? kCalendarTopWithoutAddress : 0;
    } else {
        m_addressField->show();
        // The pop-up sits below the address line: the distance from the location field down to
        // the address field, plus the gap.
        const int fieldHeight = m_locationField->sizeHint().height();
        const int locationY = 0;
        const int addressY = fieldHeight + 2;
        // With a field 22 high, addressY is 24 and the top becomes 26 + 24 = 50, or 24 when the
        // calendar picker is hidden. Without an address the values are 31 and 0.
        m_calendarPopUpTop = int((m_showCalendarPicker ? kCalendarTopWithAddress : 0) + double(addressY - locationY));
    }
    layoutLocationBlock();
}

// The way back from the field to the value. It stores the text directly instead of calling
// setLocationTitle, as the field already shows it. The location field must exist.
void KMDCalendarItemEditorController::locationTitleTextFieldValueChanged()
{
    const QString text = m_locationField->text();
    if (text != m_location.locationTitle) {
        m_location.locationTitle = text;
        emit locationTitleChanged();
    }
    if (text.isEmpty())
        updateLocationPlaceholder();
}

void KMDCalendarItemEditorController::setPlacesClient(std::unique_ptr<PlacesClient> client) { m_places = std::move(client); }

void KMDCalendarItemEditorController::searchLocation()
{
    if (!m_locationField)
        return;
    const QString text = m_locationField->text();
    // Up to two characters only prepare the position: "Ca" starts no search, "Caf" does.
    if (text.size() <= 2) {
        initLocation();
        return;
    }
    // A new search replaces the waiting one, so the search runs for the last text once the pause
    // has passed.
    if (m_locationTimer)
        m_locationTimer->invalidate();
    // The timer and the places answer may arrive after the editor is gone, so the blocks hold a
    // guarded pointer and test it first.
    QPointer<KMDCalendarItemEditorController> self(this);
    if (m_recentLocation) {
        const KMDPosition position = *m_recentLocation;
        m_locationTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(m_searchDelay, [self, text, position] {
            if (!self)
                return;
            self->searchContacts(text);
            // Made on first use, so a client given through setPlacesClient is kept.
            if (!self->m_places)
                self->m_places = std::make_unique<PlacesClient>(PlacesClient::configFromSettings());
            if (!self->m_places->isAvailable())
                return;
            self->m_places->autocomplete(
                text, position.latitude, position.longitude,
                [self](const QList<PlacesPlace> &places, const std::optional<PlacesError> &error) {
                    if (!self || error || !self->m_locationField)
                        return;
                    // The answer comes late. It is dropped unless the focus is still in the
                    // location field or on its parent widget, so that no list is offered for a
                    // field the user has left.
                    QWidget *focus = QApplication::focusWidget();
                    if (focus != self->m_locationField && !(focus && focus == self->m_locationField->parentWidget()))
                        return;
                    QVariantList items;
                    QStringList titles;
                    for (const PlacesPlace &p : places) {
                        items << QVariant::fromValue(p);
                        titles << p.name;
                    }
                    self->m_locationField->completeWithItemsAndTitles(items, titles);
                });
        });
    } else {
        // Without a position only contacts are searched. Once initLocation gets a position,
        // searchLocation is queued again, replaces this timer and takes the branch above with
        // places as well.
        m_locationTimer = TornelBlockTimer::blockTimerWithTimeoutCompletionBlock(m_searchDelay, [self, text] {
            if (self)
                self->searchContacts(text);
        });
        initLocation();
    }
}

void KMDCalendarItemEditorController::searchContacts(const QString &text)
{
    const QStringList folders = m_contactFolders ? *m_contactFolders : KMDEditorContactSearch::defaultFolders();
    const KMDEditorContactRows rows = KMDEditorContactSearch::search(text, folders);
    if (rows.accessDenied) {
        KM_LOG_VERBOSE(QStringLiteral("Cannot search contacts - access denied"));
        return;
    }
    // The rows are handed over from the event loop, after the current call has returned; the field
    // may be gone by then.
    QPointer<KMDTextFieldWithAutocomplete> field(m_locationField);
    QMetaObject::invokeMethod(
        this,
        [field, rows] {
            if (field)
                field->completeWithItemsAndTitles(rows.items, rows.titles);
        },
        Qt::QueuedConnection);
}

void KMDCalendarItemEditorController::startPositionSource()
{
    // The source is created and connected once. If none could be created, the next call tries
    // again.
    if (m_positionSource)
        return;
    m_positionSource = PositionSource::create();
    if (!m_positionSource)
        return;
    connect(m_positionSource.get(), &PositionSource::positionUpdated, this, [this] {
        // An update that is too old leaves the source running until a fresh one arrives.
        if (setCurrentLocation()) {
            m_positionSource->stop();
            m_locationUpdating = false;
            KM_LOG_INFO(QStringLiteral("EditorBaseController: Stopped Updating Location"));
        }
    });
    connect(m_positionSource.get(), &PositionSource::authorisationChanged, this,
            [this](PositionSource::Authorisation status) {
                if (status == PositionSource::Authorisation::Authorized && !m_recentLocation) {
                    m_positionSource->start();
                    KM_LOG_INFO(QStringLiteral("EditorBaseController: Location is starting up"));
                }
            });
}

void KMDCalendarItemEditorController::initLocation()
{
    if (m_recentLocation)
        return;
    startPositionSource();
    // Only a denial rules the source out here. A permission still undecided goes on, and the
    // authorisationChanged handler starts the source when it is granted.
    if (m_positionSource && m_positionSource->servicesEnabled() &&
        m_positionSource->authorisation() != PositionSource::Authorisation::Denied) {
        // A fresh last known position makes starting needless, and a source already updating is
        // not started twice.
        if (setCurrentLocation() || m_locationUpdating)
            return;
        m_locationUpdating = true;
        m_positionSource->start();
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Location is starting up"));
    } else {
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Location is disabled"));
    }
}

bool KMDCalendarItemEditorController::setCurrentLocation()
{
    const std::optional<KMDPosition> last = m_positionSource ? m_positionSource->lastKnown() : std::nullopt;
    // Positions stay out of the log.
    if (last && km::Date::now().timeIntervalSince(last->timestamp) < kFreshPositionSeconds) {
        m_recentLocation = last;
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Set Editor Location"));
        // Queued, because searchLocation may itself be the caller through initLocation.
        // m_recentLocation is set before, so the repeated search has its position and initLocation
        // then returns at once.
        QMetaObject::invokeMethod(this, &KMDCalendarItemEditorController::searchLocation, Qt::QueuedConnection);
        return true;
    }
    if (last)
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Could not use recent location"));
    return false;
}

// Each part checks its own state, so a repeated call does no harm.
void KMDCalendarItemEditorController::_cleanupLiveLocationSearch()
{
    if (m_locationTimer) {
        m_locationTimer->invalidate();
        m_locationTimer.reset();
    }
    if (m_places)
        m_places->dropPendingAnswers();
    if (m_locationUpdating) {
        if (m_positionSource) {
            // Disconnected before the stop, so a late update cannot queue another search.
            m_positionSource->disconnect(this);
            m_positionSource->stop();
        }
        m_locationUpdating = false;
        KM_LOG_INFO(QStringLiteral("EditorBaseController: Stopped Updating Location"));
    }
}

void KMDCalendarItemEditorController::chooseLocationResult(const QVariant &item)
{
    // The exact type is required, since contacts arrive as a map and are handled below.
    if (item.canConvert<PlacesPlace>() && item.metaType() == QMetaType::fromType<PlacesPlace>()) {
        const PlacesPlace place = item.value<PlacesPlace>();
        if (!m_places)
            m_places = std::make_unique<PlacesClient>(PlacesClient::configFromSettings());
        QPointer<KMDCalendarItemEditorController> self(this);
        // Without a geocoder the details answer gives both kinds their address and position.
        m_places->details(place.reference, [self, place](const PlacesDetails &details,
                                                         const std::optional<PlacesError> &error) {
            if (!self)
                return;
            if (error) {
                KM_LOG_ERROR(QStringLiteral("resolveToPlacemark error: %1").arg(error->description));
                // On failure the name from the list still becomes the title, while address and
                // coordinates stay as they were. It is set before the alert, which blocks until it
                // is answered.
                self->setLocationTitle(place.name);
                km::AlertRequest request;
                request.window = self->window();
                request.style = km::AlertStyle::Warning;
                request.message = error->description;
                request.buttons = {L("OK")};
                km::runModalAlert(request);
                return;
            }
            // An establishment takes its name from the details; other kinds keep the name the user
            // picked.
            const QString name = place.kind == PlacesPlace::Kind::Establishment ? details.name : place.name;
            self->setLocationTitle(name);
            // The address goes on one line: "1 High St\nLeeds" becomes "1 High St, Leeds".
            self->setLocationDescription(QString(details.formattedAddress).replace(QLatin1Char('\n'), QStringLiteral(", ")));
            if (details.coordinates)
                self->m_location.locationCoordinates = {details.coordinates->first, details.coordinates->second};
        });
        return;
    }
    // Anything that is not a map converts to an empty one and is ignored.
    const QVariantMap contact = item.toMap();
    if (contact.isEmpty())
        return;
    // No geocoder here: the coordinates stay as they were.
    setLocationTitle(contact.value(QStringLiteral("title")).toString());
    setLocationDescription(contact.value(QStringLiteral("address")).toString());
}

bool KMDCalendarItemEditorController::_applyEditorLocationToCalendarItemUsingStore(km::ostore::ManagedObject *item,
                                                                                   KMCalCalendarStore *store) const
{
    return m_location.applyToCalendarItem(item, store);
}

bool KMDCalendarItemEditorController::_editorLocationIsSameAsItemLocation(const km::ostore::ObjectList &locations) const
{
    return m_location.isSameAsItemLocation(locations);
}
