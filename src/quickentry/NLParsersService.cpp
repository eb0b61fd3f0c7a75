#include "quickentry/NLParsersService.h"

#include "quickentry/NLEventParser_en.h"
#include "quickentry/NLParserRegistry.h"
#include "quickentry/NLTaskParser_en.h"

namespace {

// Forwards to a shared parser; the dictionary is copied out, so the caller's stays as it was.
class ForwardingParser : public km::model::NLParser {
public:
    explicit ForwardingParser(::NLParser *shared) : m_shared(shared) {}
    void setPreferredDate(km::Date date) override { m_shared->setPreferredDate(date); }
    QVariantMap parseText(const QString &text) override
    {
        const NLParsedObjects objects = m_shared->parseText(text);
        return objects ? *objects : QVariantMap();
    }

private:
    ::NLParser *m_shared;
};

} // namespace

std::unique_ptr<km::model::NLParser> NLParsersService::currentLanguageEventParser()
{
    NLEventParser *parser = NLEventParser::currentLanguageParser();
    return parser ? std::make_unique<ForwardingParser>(parser) : nullptr;
}

std::unique_ptr<km::model::NLParser> NLParsersService::currentLanguageTaskParser()
{
    NLTaskParser *parser = NLTaskParser::currentLanguageParser();
    return parser ? std::make_unique<ForwardingParser>(parser) : nullptr;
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
