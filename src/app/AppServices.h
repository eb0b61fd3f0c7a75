// The later subsystems the application start-up and its handlers reach: each registers its
// implementation at start-up; until then every call is a logged no-op.
#pragma once

#include "app/GlobalShortcutRegistry.h"
#include "platform/base/Date.h"

#include <QString>
#include <QStringList>
#include <memory>

class AlmanderID;
class KMSyncAccount;
class QWidget;

namespace km::app {

class IAlarmService {
public:
    virtual ~IAlarmService() = default;
    virtual void startupCheck() = 0;
    virtual void resetAlarms() = 0;
    // Fires the alarm again the given number of minutes from now (a logged no-op by default).
    virtual void snoozeAlarmForMinutes(const AlmanderID &alarm, qint64 minutes);
};

class ISyncService {
public:
    virtual ~ISyncService() = default;
    virtual void startupSync() = 0;
    // Whether automatic syncs are held back.
    virtual bool suspended() const = 0;
    // Holds automatic syncs back for the rest of the run and cancels queued ones.
    virtual void suspendSync() = 0;
    // The user's answer to an account's first-sync question: 1 merges, 0 erases the local data
    // (a logged no-op by default).
    virtual void handleFirstTimeSyncForAccountButtonIndex(KMSyncAccount *account, int buttonIndex);
};

class IWeatherService {
public:
    virtual ~IWeatherService() = default;
    // Touches the shared weather controller (first opening of the Today view).
    virtual void sharedWeather() = 0;
};

class ITodayViewService {
public:
    virtual ~ITodayViewService() = default;
    virtual void showToday() = 0;
    // A fresh Today view controller for the popover or the detached window (owned by the caller);
    // null when none is registered.
    virtual QWidget *makeTodayViewController() = 0;
};

class IQuickEntryService {
public:
    virtual ~IQuickEntryService() = default;
    // A fresh quick-entry window for the shortcut's settings key, which tells a task from an event.
    virtual void showForShortcutIdentifier(const QString &identifier) = 0;
};

class INoteEditorService {
public:
    virtual ~INoteEditorService() = default;
    // A fresh note editor for a new note (owned by the caller); null when none is registered.
    virtual QWidget *makeNoteEditorController() = 0;
    // The same for a new note starting at the day of the reference date; a plain new note by default.
    virtual QWidget *makeNoteEditorControllerWithReferenceDate(km::Date referenceDate);
    // The editor of a stored note; null by default.
    virtual QWidget *makeNoteEditorControllerForNote(const AlmanderID &note);
};

class INotesPreferenceMove {
public:
    virtual ~INotesPreferenceMove() = default;
    // Moves the notes service's stored preferences into the container when not done yet.
    virtual void movePreferencesIfNeeded() = 0;
};

// The process's registrations (main thread). Unregistered slots answer with logged no-ops.
class AppServices {
public:
    static AppServices &shared();

    IAlarmService &alarms();
    ISyncService &sync();
    IWeatherService &weather();
    ITodayViewService &todayView();
    IQuickEntryService &quickEntry();
    INoteEditorService &noteEditor();
    INotesPreferenceMove &notesPreferenceMove();
    IGlobalShortcutRegistry &globalShortcuts();

    void setAlarms(std::shared_ptr<IAlarmService> s) { m_alarms = std::move(s); }
    void setSync(std::shared_ptr<ISyncService> s) { m_sync = std::move(s); }
    void setWeather(std::shared_ptr<IWeatherService> s) { m_weather = std::move(s); }
    void setTodayView(std::shared_ptr<ITodayViewService> s) { m_todayView = std::move(s); }
    void setQuickEntry(std::shared_ptr<IQuickEntryService> s) { m_quickEntry = std::move(s); }
    void setNoteEditor(std::shared_ptr<INoteEditorService> s) { m_noteEditor = std::move(s); }
    void setNotesPreferenceMove(std::shared_ptr<INotesPreferenceMove> s) { m_notesPreferenceMove = std::move(s); }
    void setGlobalShortcuts(std::shared_ptr<IGlobalShortcutRegistry> s) { m_globalShortcuts = std::move(s); }
    // Drops every registration (tests).
    void reset();
    // The interfaces above without a registration, by name.
    QStringList unregisteredNames() const;

private:
    std::shared_ptr<IAlarmService> m_alarms;
    std::shared_ptr<ISyncService> m_sync;
    std::shared_ptr<IWeatherService> m_weather;
    std::shared_ptr<ITodayViewService> m_todayView;
    std::shared_ptr<IQuickEntryService> m_quickEntry;
    std::shared_ptr<INoteEditorService> m_noteEditor;
    std::shared_ptr<INotesPreferenceMove> m_notesPreferenceMove;
    std::shared_ptr<IGlobalShortcutRegistry> m_globalShortcuts;
};

} // namespace km::app
