/*
 * Holds one slot for each later subsystem and returns either the registered implementation or a
 * shared fallback object that does no work. Callers get a reference in both cases, so the service
 * itself need not be tested for null. Each accessor looks at its slot anew, so a registration made
 * late is found by the next accessor call.
 */
#include "app/AppServices.h"

#include "platform/base/Log.h"

namespace km::app {
namespace {

void notYet(const char *call)
{
    KM_LOG_DEBUG(QStringLiteral("[AppServices] %1: not available in this build").arg(QLatin1String(call)));
}

// One class implements all eight interfaces, so a single object can answer for any empty slot. The
// two widget makers return null, which callers have to expect, and suspended() returns false.
struct Unregistered final : IAlarmService, ISyncService, IWeatherService, ITodayViewService, IQuickEntryService,
                            INoteEditorService, INotesPreferenceMove, IGlobalShortcutRegistry {
    void startupCheck() override { notYet("alarms startupCheck"); }
    void resetAlarms() override { notYet("alarms resetAlarms"); }
    void startupSync() override { notYet("sync startupSync"); }
    bool suspended() const override { return false; }
    void suspendSync() override { notYet("sync suspendSync"); }
    void sharedWeather() override { notYet("weather sharedWeather"); }
    void showToday() override { notYet("today view"); }
    QWidget *makeTodayViewController() override { return nullptr; }
    void showForShortcutIdentifier(const QString &) override { notYet("quick entry"); }
    QWidget *makeNoteEditorController() override
    {
        notYet("note editor");
        return nullptr;
    }
    void movePreferencesIfNeeded() override { notYet("notes preference move"); }
    void registerGlobalShortcutWithUserDefaultsKeyHandler(const QString &, std::function<void()>) override
    {
        notYet("global shortcuts");
    }
};

Unregistered &unregistered()
{
    static Unregistered u;
    return u;
}

template <typename I>
I &orNoOp(const std::shared_ptr<I> &p)
{
    // The cast picks the part of the fallback that belongs to interface I. The reference does not
    // share ownership of a registered object, so it should not be kept beyond a new registration
    // or reset().
    return p ? *p : static_cast<I &>(unregistered());
}

} // namespace

// These calls have default bodies, so an implementation need not override them.
void IAlarmService::snoozeAlarmForMinutes(const AlmanderID &, qint64) { notYet("alarms snoozeAlarmForMinutes"); }
QWidget *INoteEditorService::makeNoteEditorControllerWithReferenceDate(km::Date) { return makeNoteEditorController(); }
QWidget *INoteEditorService::makeNoteEditorControllerForNote(const AlmanderID &) { return nullptr; }
void ISyncService::handleFirstTimeSyncForAccountButtonIndex(KMSyncAccount *, int) { notYet("sync first-time answer"); }

AppServices &AppServices::shared()
{
    static AppServices s;
    return s;
}

IAlarmService &AppServices::alarms() { return orNoOp(m_alarms); }
ISyncService &AppServices::sync() { return orNoOp(m_sync); }
IWeatherService &AppServices::weather() { return orNoOp(m_weather); }
ITodayViewService &AppServices::todayView() { return orNoOp(m_todayView); }
IQuickEntryService &AppServices::quickEntry() { return orNoOp(m_quickEntry); }
INoteEditorService &AppServices::noteEditor() { return orNoOp(m_noteEditor); }
INotesPreferenceMove &AppServices::notesPreferenceMove() { return orNoOp(m_notesPreferenceMove); }
IGlobalShortcutRegistry &AppServices::globalShortcuts() { return orNoOp(m_globalShortcuts); }

QStringList AppServices::unregisteredNames() const
{
    QStringList names;
    // bool(...) is spelled out because the pointer's conversion is explicit. With only alarms
    // registered the result is the other seven names, starting with ISyncService.
    const std::pair<const char *, bool> entries[] = {
        {"IAlarmService", bool(m_alarms)},
        {"ISyncService", bool(m_sync)},
        {"IWeatherService", bool(m_weather)},
        {"ITodayViewService", bool(m_todayView)},
        {"IQuickEntryService", bool(m_quickEntry)},
        {"INoteEditorService", bool(m_noteEditor)},
        {"INotesPreferenceMove", bool(m_notesPreferenceMove)},
        {"IGlobalShortcutRegistry", bool(m_globalShortcuts)},
    };
    for (const auto &[name, registered] : entries)
        if (!registered)
            names << QLatin1String(name);
    return names;
}

// Assigning a fresh object empties all eight slots, while the object that shared() returns stays
// the same one.
void AppServices::reset()
{
    *this = AppServices();
}

} // namespace km::app
