// The modal "Add to Almander" chooser of the iCalendar file import: a calendar pop-up filled by the
// calendar selector, starting on the default event calendar, with Import and Cancel. The
// completion runs once, before the modal loop ends: with the chosen calendar on Import, with none
// on Cancel, Escape or the title bar's close.
#pragma once

#include "editors/KMDCalendarSelector.h"
#include "model/IPickCalendarForCalendarItem.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;

class KMPickCalendarForCalendarItem : public QDialog, public CalendarSelectorDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(km::ostore::ManagedObject *calendar)>;
    static inline const QString kTitle = QStringLiteral("Add to Almander");

    explicit KMPickCalendarForCalendarItem(Completion completion, QWidget *parent = nullptr);
    ~KMPickCalendarForCalendarItem() override;

    // Stored only: the menu always offers what the calendar selector offers.
    bool showReadOnly = false;
    bool excludeEKCalendars = false;
    std::optional<QSet<km::ostore::ManagedObject *>> excludedCalendars;

    QPushButton *calendarPopup() const { return m_calendarPopup; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    KMDCalendarSelector *calendarSelectorGenerator() const { return m_selector.get(); }
    km::ostore::ManagedObject *selectedCalendar() const { return m_selectedCalendar; }

    // Shows the chooser application-modally and returns when it was answered.
    void runModal();

    void calendarSelectorDidSelectCalendarWithID(KMDCalendarSelector *selector, const AlmanderID &identifier) override;
    void importAction();
    void cancelAction();

    // Registers the chooser as the model's and hands the status menu its import action.
    static void registerWithImport();
    // "Import Calendar File…": a file dialog for .ics files, the import into the chosen calendar,
    // the store saved; errors shown in an alert.
    static void importCalendarFile(QWidget *parent = nullptr);
    // The import of one file (what importCalendarFile runs after its dialog); false on error, with
    // the alert shown.
    static bool importCalendarFileAtPath(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void finish(km::ostore::ManagedObject *calendar);
    void showSelectedItem();

    Completion m_completion;
    QPushButton *m_calendarPopup = nullptr;
    QPushButton *m_importButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QMenu *m_menu = nullptr;
    std::unique_ptr<KMDCalendarSelector> m_selector;
    km::ostore::ManagedObject *m_selectedCalendar = nullptr;
    bool m_answered = false;
};
