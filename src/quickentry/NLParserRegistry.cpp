/*
 * Keeps one source function per language code and calls it on each lookup, so the registry never
 * holds a parser itself. One mutex guards both tables and the source of the preferred languages.
 * Lookups copy the function under the lock and call it after the release, so a source may use the
 * registry itself without deadlocking on the non-recursive mutex.
 */
#include "quickentry/NLParserRegistry.h"

#include <QHash>
#include <QLocale>
#include <mutex>

namespace NLParserRegistry {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, TaskParserSource> tasks;
    QHash<QString, EventParserSource> events;
    std::function<QStringList()> languages;
};

Registry &registry()
{
    // Built on first use, so registering from static initialisers works in any order.
    static Registry r;
    return r;
}

} // namespace

void registerTaskParser(const QString &languageCode, TaskParserSource source)
{
    std::lock_guard lock(registry().mutex);
    registry().tasks.insert(languageCode, std::move(source));
}

void registerEventParser(const QString &languageCode, EventParserSource source)
{
    std::lock_guard lock(registry().mutex);
    registry().events.insert(languageCode, std::move(source));
}

void unregisterAll()
{
    std::lock_guard lock(registry().mutex);
    registry().tasks.clear();
    registry().events.clear();
}

bool hasTaskParser(const QString &languageCode)
{
    std::lock_guard lock(registry().mutex);
    return registry().tasks.contains(languageCode);
}

bool hasEventParser(const QString &languageCode)
{
    std::lock_guard lock(registry().mutex);
    return registry().events.contains(languageCode);
}

NLTaskParser *taskParser(const QString &languageCode)
{
    TaskParserSource source;
    {
        std::lock_guard lock(registry().mutex);
        source = registry().tasks.value(languageCode);
    }
    return source ? source() : nullptr;
}

NLEventParser *eventParser(const QString &languageCode)
{
    EventParserSource source;
    {
        std::lock_guard lock(registry().mutex);
        source = registry().events.value(languageCode);
    }
    return source ? source() : nullptr;
}

QString firstPreferredLanguage()
{
    // A set source that returns an empty list gives an empty string; the system's languages are
    // asked only when no source is set.
    std::function<QStringList()> source;
    {
        std::lock_guard lock(registry().mutex);
        source = registry().languages;
    }
    const QStringList languages = source ? source() : QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

void setPreferredLanguagesSource(std::function<QStringList()> source)
{
    std::lock_guard lock(registry().mutex);
    registry().languages = std::move(source);
}

} // namespace NLParserRegistry
