// The shared base of the full item editors (events and tasks): the title field with template
// triggers, the location fields and their search, the star, the template button, the calendar
// pop-up, the column of sub-editor panes, the working copy of the item's values with its two-way
// bindings to the panes, and the keyboard, cancel and close behaviour. The subclasses load an item
// into the values, decide what counts as a change and write the item back.
//
// Hosting: create the subclass, loadViewIfNeeded() (the one-time set-up), refuseFirstResponder()
// for a navigation host, setDelegate(), the subclass's set-up for an item (ending with
// setSetupIsDone(true)), show it; a popover host calls allowFirstResponder() once it appeared.
#pragma once

#include "app/TLNavigationController.h"
#include "app/TLViewController.h"
#include "editors/KMDCalendarItemEditorValues.h"
#include "editors/KMDEditorDelegate.h"
#include "editors/KMDEditorLocation.h"
#include "editors/KMDSubEditorStack.h"
#include "editors/KMDTextFieldWithAutocomplete.h"
#include "editors/PlacesClient.h"
#include "editors/PositionSource.h"
#include "editors/SubEditorFactory.h"
#include "platform/base/Error.h"

class EditorContainerView;
#include "platform/base/NotificationCenter.h"
#include "store/AlmanderID.h"
#include "store/KMFetchRequest.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QDateTime>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class BXTemplate;
class KMCalCalendarItem;
class KMTemplate;
class TemplateProperties;
class KMCalCalendarStore;
class QMenu;
class TornelBlockTimer;

Q_DECLARE_METATYPE(PlacesPlace)

inline const QString SubEditorRequestingToDismiss = QStringLiteral("SubEditorRequestingToDismiss");
inline const QString QDPVPShouldCloseExpandedDatePicker = QStringLiteral("QDPVPShouldCloseExpandedDatePicker");

class KMDCalendarItemEditorController : public TLViewController,
                                        public KMDTextFieldWithAutocompleteProtocol,
                                        public KMDEditorFieldPickerDelegate {
    Q_OBJECT
    Q_PROPERTY(QString itemTitle READ itemTitle WRITE setItemTitle NOTIFY itemTitleChanged)
    Q_PROPERTY(QColor titleColor READ titleColor WRITE setTitleColor NOTIFY titleColorChanged)
    Q_PROPERTY(QString locationTitle READ locationTitle WRITE setLocationTitle NOTIFY locationTitleChanged)
    Q_PROPERTY(QString locationDescription READ locationDescription WRITE setLocationDescription NOTIFY locationDescriptionChanged)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QColor itemColor READ itemColor WRITE setItemColor NOTIFY itemColorChanged)
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY startDateChanged)
    Q_PROPERTY(QDateTime endDate READ endDate WRITE setEndDate NOTIFY endDateChanged)
    Q_PROPERTY(bool isAllDay READ isAllDay WRITE setIsAllDay NOTIFY isAllDayChanged)
    Q_PROPERTY(QString URL READ URL WRITE setURL NOTIFY URLChanged)
    Q_PROPERTY(QTextDocumentFragment notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(bool notesAreRichText READ notesAreRichText WRITE setNotesAreRichText NOTIFY notesAreRichTextChanged)
    Q_PROPERTY(QVariantList tags READ tags WRITE setTags NOTIFY tagsChanged)
    Q_PROPERTY(QVariantList alarms READ alarms WRITE setAlarms NOTIFY alarmsChanged)
    Q_PROPERTY(int busyStatus READ busyStatus WRITE setBusyStatus NOTIFY busyStatusChanged)
    Q_PROPERTY(int sensitivity READ sensitivity WRITE setSensitivity NOTIFY sensitivityChanged)
    Q_PROPERTY(bool hasRecurrence READ hasRecurrence WRITE setHasRecurrence NOTIFY hasRecurrenceChanged)
    Q_PROPERTY(double recurrenceReferenceTime READ recurrenceReferenceTime WRITE setRecurrenceReferenceTime NOTIFY recurrenceReferenceTimeChanged)
    Q_PROPERTY(int recurrenceType READ recurrenceType WRITE setRecurrenceType NOTIFY recurrenceTypeChanged)
    Q_PROPERTY(int recurrenceInterval READ recurrenceInterval WRITE setRecurrenceInterval NOTIFY recurrenceIntervalChanged)
    Q_PROPERTY(QVariant recurrenceEnd READ recurrenceEnd WRITE setRecurrenceEnd NOTIFY recurrenceEndChanged)
    Q_PROPERTY(QVariant recurrenceDaysOfTheWeek READ recurrenceDaysOfTheWeek WRITE setRecurrenceDaysOfTheWeek NOTIFY recurrenceDaysOfTheWeekChanged)
    Q_PROPERTY(QVariant recurrenceDaysOfTheMonth READ recurrenceDaysOfTheMonth WRITE setRecurrenceDaysOfTheMonth NOTIFY recurrenceDaysOfTheMonthChanged)
    Q_PROPERTY(QVariant recurrenceMonthsOfTheYear READ recurrenceMonthsOfTheYear WRITE setRecurrenceMonthsOfTheYear NOTIFY recurrenceMonthsOfTheYearChanged)
    Q_PROPERTY(QVariant nthWeekDaysOfTheMonth READ nthWeekDaysOfTheMonth WRITE setNthWeekDaysOfTheMonth NOTIFY nthWeekDaysOfTheMonthChanged)
public:
    static constexpr int kTitleFieldTag = 100;
    static constexpr int kLocationFieldTag = 200;
    static constexpr double kLocationSearchDelay = 1.0;
    static constexpr double kFreshPositionSeconds = 300.0;
    static constexpr int kAddressFieldWidth = 234;
    static inline const QString kSuppressDiscardKey = QStringLiteral("SuppressConfirmDiscardEditorChanges");

    explicit KMDCalendarItemEditorController(QWidget *parent = nullptr);
    ~KMDCalendarItemEditorController() override;

    // Builds the view and runs the one-time set-up (the subclass's hooks are reachable by then).
    void loadViewIfNeeded();

    KMDEditorDelegate *delegate() const { return m_delegate; }
    void setDelegate(KMDEditorDelegate *delegate) { m_delegate = delegate; }

    // ---- hosting ----
    void refuseFirstResponder();
    void allowFirstResponder();
    bool setupIsDone() const { return m_setupIsDone; }
    void setSetupIsDone(bool done);
    // Escape or Ctrl+. is being handled; clears the window's focus when so.
    bool userCanceledEditor();
    bool confirmCancelChanges();
    bool confirmCancelChangesIfNecessary();
    bool discardChanges() const { return m_discardChanges; }
    void setDiscardChanges(bool discard) { m_discardChanges = discard; }
    bool isSaving() const { return m_isSaving; }
    void dismissEditorInResponseToReturnKey();
    void handleCancelMenuItem();
    void handleSaveMenuItem() { dismissEditorInResponseToReturnKey(); }
    void showFlaggedButton(bool show);
    bool showTemplatePicker() const { return m_showTemplatePicker; }
    void setShowTemplatePicker(bool show);
    bool showUniversalCalendarProjectPicker() const { return m_showCalendarPicker; }
    void setShowUniversalCalendarProjectPicker(bool show);
    // Nothing in this editor.
    void openLocationInMap() {}
    void createTemplate() {}
    // The closing work has run.
    bool tearDownComplete() const { return m_tearDownComplete; }

    // ---- the operations the subclasses replace ----
    virtual SubEditorViewController *timeChooserController() { return nullptr; }
    virtual QList<SubEditorSectionInfo> allSubEditors() const { return {}; }
    virtual QString expandedSubEditorPreferenceKey() const { return {}; }
    virtual std::optional<KMFetchRequest> triggerFetchRequest() const { return std::nullopt; }
    virtual bool _changesHaveBeenMade() { return false; }
    // Closing unsaved: discardChanges YES, then the editor closes (bindings removed, panes told).
    virtual void _editorWillCloseWithoutSaving();
    // True when the editor may close.
    virtual bool saveEditorChanges();
    virtual void applyTemplate(KMTemplate *) {}
    // Rebuilds the template menu, then pops it up below the sender (the template button without one).
    virtual void showTemplatesMenu(QWidget *sender);
    // A chosen template menu item: its template applied.
    void templateSelected(QAction *item);
    // An option is off when its info says so or no pane can be made for it (notes without a maker).
    bool enableSubEditorOptionAtIndex(int index) override;
    virtual QStringList _sectionsRequiredForCurrentInfo() const;
    virtual void setupEditorWithNewEventWithReferenceTimeUseExactTime(km::Date, bool) {}
    virtual void setupEditorWithNewTaskWithReferenceTime(km::Date) {}

    // ---- panes ----
    SubEditorFactory *subEditorController() const { return m_factory.get(); }
    EditorContainerView *containerView() const { return m_containerView; }
    // The Tab order: title, location, calendar pop-up, template button, the shown panes' chains
    // in stack order, the option buttons (Shift+Tab goes back). Redone after each insert or remove.
    QList<QWidget *> keyboardOrder() const;
    void updateKeyboardOrder();
    KMDSubEditorStack *subEditorStack() const { return m_stack.get(); }
    KMDEditorFieldPicker *fieldPicker() const { return m_fieldPicker; }
    void removeAllSubEditors();
    void showSubEditor(const QString &type, bool animated);
    // ---- field picker delegate ----
    QIcon imageForSubEditorOptionAtIndex(int index) override;
    QString toolTipForSubEditorOptionAtIndex(int index) override;
    QString identifierForSubEditorOptionAtIndex(int index) override;
    int numberOfSubEditorOptions() override;
    bool opensSubEditors() const override { return true; }
    void showSubEditorAtIndex(int index) override;
    void hideSubEditorAtIndex(int index) override;
    void _addSectionsRequiredForCurrentInfo();
    void _addSectionsFromUserPreferences();

    // ---- template triggers ----
    const QList<std::shared_ptr<BXTemplate>> &allTriggers() const { return m_allTriggers; }
    QMenu *templateMenu() const { return m_templateMenu; }
    QMenu *calendarMenu() const { return m_calendarMenu; }

    // ---- autocomplete delegate (tag 100 triggers, 200 location search) ----
    void beginAutoCompleteForTextField(KMDTextFieldWithAutocomplete *field) override;
    void textFieldSelectedObject(KMDTextFieldWithAutocomplete *field, const QVariant &item) override;

    // ---- location ----
    void setLocation(const KMLocation *location);
    QString locationTitle() const { return m_location.locationTitle; }
    void setLocationTitle(const QString &title);
    QString locationDescription() const { return m_location.locationDescription; }
    void setLocationDescription(const QString &description);
    KMLocation::Coordinates locationCoordinates() const { return m_location.locationCoordinates; }
    void setLocationCoordinates(KMLocation::Coordinates coordinates) { m_location.locationCoordinates = coordinates; }
    std::optional<km::ostore::ObjectID> locationObjectID() const { return m_location.locationObjectID; }
    void setLocationObjectID(const std::optional<km::ostore::ObjectID> &id) { m_location.locationObjectID = id; }
    void locationTitleTextFieldValueChanged();
    void searchLocation();
    void searchContacts(const QString &text);
    void initLocation();
    bool setCurrentLocation();
    void _cleanupLiveLocationSearch();
    bool _applyEditorLocationToCalendarItemUsingStore(km::ostore::ManagedObject *item, KMCalCalendarStore *store) const;
    bool _editorLocationIsSameAsItemLocation(const km::ostore::ObjectList &locations) const;
    std::optional<KMDPosition> recentLocation() const { return m_recentLocation; }
    bool isUpdatingLocation() const { return m_locationUpdating; }
    PositionSource *positionSource() const { return m_positionSource.get(); }
    // Tests: the pause after the last keystroke, and the places client (its endpoint).
    void setLocationSearchDelay(double seconds) { m_searchDelay = seconds; }
    void setPlacesClient(std::unique_ptr<PlacesClient> client);
    void setContactFolders(const QStringList &folders) { m_contactFolders = folders; }
    // The top of the calendar pop-up below the location field (see updateLocationConstraints).
    int calendarPopUpTopConstraint() const { return m_calendarPopUpTop; }

    // ---- fields ----
    KMDTextFieldWithAutocomplete *titleField() const { return m_titleField; }
    KMDTextFieldWithAutocomplete *locationField() const { return m_locationField; }
    QLabel *locationAddressField() const { return m_addressField; }
    QToolButton *flaggedButton() const { return m_flaggedButton; }
    QToolButton *templateButton() const { return m_templateButton; }
    QComboBox *calendarPopUp() const { return m_calendarPopUp; }
    int flaggedButtonWidth() const;
    int titleFieldToStarSpacing() const;

    // ---- editor values ----
    std::optional<AlmanderID> objectID() const { return m_objectID; }
    void setObjectID(const std::optional<AlmanderID> &id) { m_objectID = id; }
    bool isNewItem() const { return m_isNewItem; }
    void setIsNewItem(bool isNew) { m_isNewItem = isNew; }
    qint64 accountType() const { return m_accountType; }
    void setAccountType(qint64 type) { m_accountType = type; }
    QString itemTitle() const { return m_itemTitle; }
    void setItemTitle(const QString &title);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    QString icon() const { return m_icon; }
    void setIcon(const QString &icon);
    QColor itemColor() const { return m_itemColor; }
    void setItemColor(const QColor &color);
    QDateTime startDate() const { return m_values.startDate; }
    void setStartDate(const QDateTime &date);
    QDateTime endDate() const { return m_values.endDate; }
    void setEndDate(const QDateTime &date);
    bool isAllDay() const { return m_isAllDay; }
    virtual void setIsAllDay(bool allDay);
    QString URL() const { return m_URL; }
    void setURL(const QString &url);
    QTextDocumentFragment notes() const { return m_values.notes; }
    void setNotes(const QTextDocumentFragment &notes);
    bool notesAreRichText() const { return m_values.notesAreRichText; }
    void setNotesAreRichText(bool rich);
    QVariantList tags() const { return m_values.tags; }
    void setTags(const QVariantList &tags);
    QVariantList alarms() const { return m_values.alarms; }
    void setAlarms(const QVariantList &alarms);
    QVariantList attachments() const { return m_attachments; }
    void setAttachments(const QVariantList &a) { m_attachments = a; }
    QVariantList photos() const { return m_photos; }
    void setPhotos(const QVariantList &p) { m_photos = p; }
    int busyStatus() const { return m_busyStatus; }
    void setBusyStatus(int status);
    int sensitivity() const { return m_sensitivity; }
    void setSensitivity(int sensitivity);
    bool hasRecurrence() const { return m_values.hasRecurrence; }
    void setHasRecurrence(bool has);
    double recurrenceReferenceTime() const { return m_recurrenceReferenceTime; }
    void setRecurrenceReferenceTime(double t);
    int recurrenceType() const { return int(m_values.recurrenceType); }
    void setRecurrenceType(int type);
    int recurrenceInterval() const { return int(m_values.recurrenceInterval); }
    void setRecurrenceInterval(int interval);
    QVariant recurrenceEnd() const;
    void setRecurrenceEnd(const QVariant &end);
    QVariant recurrenceDaysOfTheWeek() const;
    void setRecurrenceDaysOfTheWeek(const QVariant &days);
    QVariant recurrenceDaysOfTheMonth() const;
    void setRecurrenceDaysOfTheMonth(const QVariant &days);
    QVariant recurrenceMonthsOfTheYear() const;
    void setRecurrenceMonthsOfTheYear(const QVariant &months);
    QVariant nthWeekDaysOfTheMonth() const;
    void setNthWeekDaysOfTheMonth(const QVariant &days);
    // Not bound: the subclasses set it from the calendar or the settings.
    int recurrenceFirstDayOfTheWeek() const { return m_values.recurrenceFirstDayOfTheWeek; }
    void setRecurrenceFirstDayOfTheWeek(int day) { m_values.recurrenceFirstDayOfTheWeek = quint16(day); }
    // The values in the form the conversions to stored records take.
    KMDCalendarItemEditorValues &editorValues() { return m_values; }
    const KMDCalendarItemEditorValues &editorValues() const { return m_values; }

signals:
    void itemTitleChanged();
    void titleColorChanged();
    void locationTitleChanged();
    void locationDescriptionChanged();
    void iconChanged();
    void itemColorChanged();
    void startDateChanged();
    void endDateChanged();
    void isAllDayChanged();
    void URLChanged();
    void notesChanged();
    void notesAreRichTextChanged();
    void tagsChanged();
    void alarmsChanged();
    void busyStatusChanged();
    void sensitivityChanged();
    void hasRecurrenceChanged();
    void recurrenceReferenceTimeChanged();
    void recurrenceTypeChanged();
    void recurrenceIntervalChanged();
    void recurrenceEndChanged();
    void recurrenceDaysOfTheWeekChanged();
    void recurrenceDaysOfTheMonthChanged();
    void recurrenceMonthsOfTheYearChanged();
    void nthWeekDaysOfTheMonthChanged();

protected:
    // The kind's templates into the template menu, before it opens.
    virtual void rebuildTemplatesMenu() {}
    // The menu holds the templates by title (a choice applies one), or one disabled emptyTitle item.
    void fillTemplatesMenu(const QList<KMTemplate *> &templates, const QString &emptyTitle);
    // What events and tasks take alike from a template: title (replacing an empty one, the
    // template's own or the same, else appended), location, plain notes, icon, colour, sensitivity.
    enum class TemplateTitle { Trimmed, AsTyped };
    void applyCommonTemplateProperties(const KMTemplate *templ, const TemplateProperties &p, TemplateTitle current);
    // The factory of the panes; the subclasses (and tests) give theirs.
    virtual std::unique_ptr<SubEditorFactory> makeSubEditorFactory();
    virtual void _initialAwakeSetup();
    // Makes (true) or removes (false) the two-way bindings; subclasses call the base first.
    virtual void _updateAllBindingsAddBinding(bool add);
    void _setupAllBindings() { _updateAllBindingsAddBinding(true); }
    void _tearDownAllBindings() { _updateAllBindingsAddBinding(false); }
    // Binds (or unbinds) editor key and the other object's key both ways.
    void bindPair(QObject *other, const char *editorKey, const char *otherKey, bool add);
    // Stop the location search, remove the bindings, tell the shown panes; once.
    void _editorIsClosing();
    void setIsSaving(bool saving) { m_isSaving = saving; }

    // ---- the steps of a save both editors take (…Saving) ----
    // The answer of a save that writes nothing, or none when it goes on: a discarded or cancelled
    // editor closes (beforeClosing first), a save under way answers as it ended (its hosts ask once
    // more as they close), times that cannot be stored beep and keep the editor open.
    std::optional<bool> answerWithoutWriting(const std::function<bool()> &timesCanBeStored,
                                             const std::function<void()> &beforeClosing = {});
    // Marks the save as running and ends the focused field's editing.
    void beginSaving();
    // The save is done: the editor closes, and a later call answers YES.
    bool completeSave();
    // Whether a value both kinds store differs: title, icon, colour, notes, URL, tags, location,
    // alarms, sensitivity.
    bool sharedValuesDifferFrom(const KMCalCalendarItem *item) const;
    // Each writes one editor value into the item where they differ; true when it wrote.
    bool writeTitle(KMCalCalendarItem *item) const;
    bool writeIcon(KMCalCalendarItem *item) const;
    bool writeItemColor(KMCalCalendarItem *item) const;
    bool writeNotes(KMCalCalendarItem *item) const;
    bool writeURL(KMCalCalendarItem *item) const;
    bool writeTags(KMCalCalendarItem *item, KMCalCalendarStore *store) const;
    bool writeLocation(KMCalCalendarItem *item, KMCalCalendarStore *store) const;
    bool writeAlarms(KMCalCalendarItem *item, KMCalCalendarStore *store) const;
    bool writeSensitivity(KMCalCalendarItem *item) const;
    // The warning over the editor's window that a save failed (message: localized).
    void alertSaveFailed(const QString &message, const km::Error &error);
    // A template's tags added to the editor's, each once; a missing tag is made by the save.
    void addTemplateTags(const TemplateProperties &p, KMCalCalendarStore *store);

    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildView();
    void awakeFromNib();
    void updateLocationPlaceholder();
    void updateLocationConstraints();
    void layoutLocationBlock();
    void chooseTrigger(const QString &identifier);
    void chooseLocationResult(const QVariant &item);
    void startPositionSource();
    bool isOwnPane(const void *sender);
    template <class T> void change(T &member, const T &value, void (KMDCalendarItemEditorController::*signal)());

    KMDEditorDelegate *m_delegate = nullptr;
    // view
    bool m_viewLoaded = false;
    QPointer<KMDTextFieldWithAutocomplete> m_titleField;
    QPointer<KMDTextFieldWithAutocomplete> m_locationField;
    QPointer<QLabel> m_addressField;
    QPointer<QWidget> m_locationBlock;
    QPointer<QToolButton> m_flaggedButton;
    QPointer<QToolButton> m_templateButton;
    QPointer<QComboBox> m_calendarPopUp;
    QMenu *m_templateMenu = nullptr;
    QMenu *m_calendarMenu = nullptr;
    int m_starWidth = 0;
    int m_starSpacing = 0;
    bool m_starShown = true;
    int m_calendarPopUpTop = 31;
    // panes
    std::unique_ptr<SubEditorFactory> m_factory;
    EditorContainerView *m_containerView = nullptr;
    std::unique_ptr<KMDSubEditorStack> m_stack;
    QPointer<KMDEditorFieldPicker> m_fieldPicker;
    // flags
    bool m_skipSetup = false;
    bool m_tearDownComplete = false;
    bool m_setupIsDone = false;
    bool m_discardChanges = false;
    bool m_isSaving = false;
    bool m_saveCompleted = false;
    bool m_showTemplatePicker = true;
    bool m_showCalendarPicker = true;
    bool m_cancelKeyPending = false;
    bool m_refusesFirstResponder = false;
    // values
    std::optional<AlmanderID> m_objectID;
    bool m_isNewItem = false;
    qint64 m_accountType = 0;
    QString m_itemTitle;
    QColor m_titleColor;
    QString m_icon;
    QColor m_itemColor;
    bool m_isAllDay = false;
    QString m_URL;
    QVariantList m_attachments, m_photos;
    int m_busyStatus = 0;
    int m_sensitivity = 0;
    double m_recurrenceReferenceTime = 0;
    KMDCalendarItemEditorValues m_values;
    KMDEditorLocation m_location;
    // triggers
    QList<std::shared_ptr<BXTemplate>> m_allTriggers;
    // location search
    std::unique_ptr<PositionSource> m_positionSource;
    std::optional<KMDPosition> m_recentLocation;
    std::shared_ptr<TornelBlockTimer> m_locationTimer;
    bool m_locationUpdating = false;
    double m_searchDelay = kLocationSearchDelay;
    std::unique_ptr<PlacesClient> m_places;
    std::optional<QStringList> m_contactFolders;
    QList<km::NotificationCenter::Token> m_tokens;
};

template <class T>
void KMDCalendarItemEditorController::change(T &member, const T &value, void (KMDCalendarItemEditorController::*signal)())
{
    if (member == value)
        return;
    member = value;
    emit(this->*signal)();
}
