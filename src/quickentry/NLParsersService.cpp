/*
 * Hands out small parser objects that pass each call on to the shared task or event parser of the
 * user's language. Before parsing, such an object asks the service whether fields are armed for
 * the same kind and exactly the same text, and returns those if so. The armed entry lives in the
 * single service object and is set and cleared by the lifetime of a Reuse.
 */
#include "quickentry/NLParsersService.h"

#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLParserRegistry.h"
#include "quickentry/NLTaskParser_en.h"

namespace {

// Forwards to a shared parser; the dictionary is copied out, so the caller's stays as it was.
class ForwardingParser : public km::model::NLParser {
public:
    // The shared parser is not owned, so it must outlive this object.
    ForwardingParser(::NLParser *shared, bool task) : m_shared(shared), m_task(task) {}
    void setPreferredDate(km::Date date) override { m_shared->setPreferredDate(date); }
    QVariantMap parseText(const QString &text) override
    {
        if (std::optional<QVariantMap> reused = NLParsersService::shared().reusedFields(m_task, text)) {
            // The shared parser forgets the date set for this parse, as a parse of its own would.
            m_shared->setPreferredDate(std::nullopt);
            return *reused;
        }
        const NLParsedObjects objects = m_shared->parseText(text);
        // A null result becomes an empty map.
        return objects ? *objects : QVariantMap();
    }

private:
    ::NLParser *m_shared;
    bool m_task;
};

} // namespace

std::unique_ptr<km::model::NLParser> NLParsersService::currentLanguageEventParser()
{
    NLEventParser *parser = NLEventParser::currentLanguageParser();
    // Null is passed on when the language lookup finds no parser, so callers must check.
    return parser ? std::make_unique<ForwardingParser>(parser, false) : nullptr;
}

std::unique_ptr<km::model::NLParser> NLParsersService::currentLanguageTaskParser()
{
    NLTaskParser *parser = NLTaskParser::currentLanguageParser();
    return parser ? std::make_unique<ForwardingParser>(parser, true) : nullptr;
}

NLParsersService &NLParsersService::shared()
{
    static NLParsersService service;
    return service;
}

void NLParsersService::registerEnglishParsers()
{
    NLParserRegistry::registerTaskParser(QStringLiteral("en"), [] { return NLTaskParser_en::parser(); });
    NLParserRegistry::registerEventParser(QStringLiteral("en"), [] { return NLEventParser_en::parser(); });
    km::model::INLParsers::setRegistered(&shared());
}

NLParsersService::Reuse::Reuse(bool task, const QString &text, const QVariantMap &fields)
{
    // There is one slot: a second Reuse replaces the first, and the end of either empties it.
    shared().m_armed = Armed{task, text, fields};
}

NLParsersService::Reuse::~Reuse() { shared().m_armed.reset(); }

std::optional<QVariantMap> NLParsersService::reusedFields(bool task, const QString &text) const
{
    if (m_armed && m_armed->task == task && m_armed->text == text)
        return m_armed->fields;
    return std::nullopt;
}
