/*
 * Hands the application a service object and fills the shared TodayViewParts with callbacks, so
 * the Today view gets its summary generator, item builders and help text through them. Both save
 * callbacks first look up the parse behind the summary on screen, then keep a Reuse of its fields
 * alive while the item builder runs.
 */
#include "quickentry/QuickEntryService.h"

#include "focus/TodayViewParts.h"
#include "model/KMCalEvent.h"
#include "model/KMCalTask.h"
#include "quickentry/NLParserAttributedStringGenerator.h"
#include "quickentry/NLParsersService.h"
#include "quickentry/QuickEntryViewController.h"

#include <QLabel>
#include <optional>

namespace km::quickentry {

void QuickEntryService::showForShortcutIdentifier(const QString &identifier)
{
    // The window deletes itself on close and the controller with it, so the pointer is not kept.
    QuickEntryViewController::makeWindow()->show(identifier);
}

void QuickEntryService::registerWithAppServices()
{
    km::app::AppServices::shared().setQuickEntry(std::make_shared<QuickEntryService>());
    TodayViewParts &parts = TodayViewParts::shared();
    parts.makeNLPGenerator = [] { return std::make_unique<NLParserAttributedStringGenerator>(); };
    // The Today view saves the text its summary shows: the item gets the fields shown.
    parts.taskFromNLPString = [](const QString &text) {
        // Declared outside the if so that it lives until the builder below has returned. When
        // shownParse() gives null it stays empty and the builder has the text alone.
        std::optional<NLParsersService::Reuse> reuse;
        if (const auto *shown = NLParserAttributedStringGenerator::shownParse(true, text, std::nullopt))
            reuse.emplace(true, text, shown->fields);
        return bool(KMCalTask::taskFromNLPString(text));
    };
    parts.eventFromNLPString = [](const QString &text, km::Date referenceTime) {
        std::optional<NLParsersService::Reuse> reuse;
        // The lookup and the builder get the same reference time, so both read the text from one
        // moment.
        if (const auto *shown = NLParserAttributedStringGenerator::shownParse(false, text, referenceTime))
            reuse.emplace(false, text, shown->fields);
        return KMCalEvent::eventFromNLPStringReferenceTime(text, referenceTime.seconds()) != nullptr;
    };
    parts.makeQuickEntryHelp = [] {
        auto *help = new QLabel(QObject::tr(
            "<b>Quick entry</b><br>Type an event such as “Lunch with Sam tomorrow at 1pm every week”, "
            "or a task starting with “-” or “todo”, such as “- buy milk friday project: Home”. "
            "Press Return to save it, Escape to drop it."));
        help->setWordWrap(true);
        return help;
    };
}

} // namespace km::quickentry
