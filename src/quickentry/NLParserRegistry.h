// The language dispatch of the quick-entry parsers: language codes (as the first entry of the
// user's preferred languages gives them, "en", "en-US") to the shared parsers of the language
// classes. A language class registers its code at start-up; lookups match the code exactly.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class NLTaskParser;
class NLEventParser;

namespace NLParserRegistry {

using TaskParserSource = std::function<NLTaskParser *()>;
using EventParserSource = std::function<NLEventParser *()>;

// The source is the class's parser() (NSParserProtocol); a second registration of a code replaces
// the first.
void registerTaskParser(const QString &languageCode, TaskParserSource source);
void registerEventParser(const QString &languageCode, EventParserSource source);
void unregisterAll();

bool hasTaskParser(const QString &languageCode);
bool hasEventParser(const QString &languageCode);
// The shared parser of the code, or null when none is registered.
NLTaskParser *taskParser(const QString &languageCode);
NLEventParser *eventParser(const QString &languageCode);

// The first entry of the user's preferred languages, unchanged (QLocale::system().uiLanguages());
// empty when there is none.
QString firstPreferredLanguage();
// Replaces where the preferred languages come from (tests); an empty function restores the system's.
void setPreferredLanguagesSource(std::function<QStringList()> source);

} // namespace NLParserRegistry
