/*
 * Runs one quick-entry parse from raw text to a dictionary of recognised values. parseText resets
 * the per-parse members, then calls four virtual stages that communicate solely through those
 * members: the text, the token list with its read index, and the dictionary. The stages here are
 * empty apart from the last, so subclasses supply the real work. Typed text reaches the log at the
 * verbose level; otherwise the outcome line names just the keys.
 */
#include "quickentry/NLParser.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

namespace {

// The keys a parse recognised, without their values: the outcome line of the default level.
QString outcomeOf(const QVariantMap &objects)
{
    if (objects.isEmpty())
        return QStringLiteral("nothing recognised");
    QStringList keys;
    // The map iterates in key order and meal keys collapse into one: breakfast, startDate and
    // title give "keys meal, startDate, title".
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // A meal key would name the meal word that was typed.
        const bool meal = it.key() == QLatin1String("breakfast") || it.key() == QLatin1String("lunch") ||
                          it.key() == QLatin1String("dinner");
        if (!meal)
            keys << it.key();
        else if (!keys.contains(QLatin1String("meal")))
            keys << QStringLiteral("meal");
    }
    return QStringLiteral("keys %1").arg(keys.join(QStringLiteral(", ")));
}

} // namespace

NLParser::NLParser() = default;
NLParser::~NLParser() = default;

void NLParser::assertMainThread()
{
    // Without an application object there is no main thread to compare with, so the check passes.
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "NLParser", "quick-entry parsers run on the main thread only");
}

NLParsedObjects NLParser::parseText(const QString &text)
{
    assertMainThread();
    const bool verbose = typedTextIsLogged();
    if (verbose) {
        KM_LOG_VERBOSE(QStringLiteral("[NLParser parseText:]  ****** Starting a new parse ******"));
        KM_LOG_VERBOSE(QStringLiteral("[NLParser parseText:]  Parsing text: %1").arg(text));
        if (m_preferredDate)
            KM_LOG_VERBOSE(QStringLiteral("[NLParser parseText:]  Preferred date: %1")
                               .arg(NLDescribeValue(QVariant::fromValue(*m_preferredDate))));
    }
    m_text = text;
    m_currentTokenIndex = 0;
    m_tokenList = {};
    // A fresh map, not a cleared one: callers may still hold the dictionary of the previous parse.
    m_parsedObjects = std::make_shared<QVariantMap>();
    m_amPmAffinity = QStringLiteral("o'clock");
    preProcess();
    tokenize();
    parse();
    postProcess();
    // An overriding stage may leave the dictionary null, so logging falls back to an empty map.
    // The conditional yields a copy, which the reference keeps alive to the end of the function.
    const QVariantMap &objects = m_parsedObjects ? *m_parsedObjects : QVariantMap();
    if (verbose)
        KM_LOG_VERBOSE(QStringLiteral("[NLParser parseText:]  Done parsing, parsedObjects: %1").arg(NLDescribeParsedObjects(objects)));
    else
        KM_LOG_INFO(QStringLiteral("[%1 parseText:]  Done parsing: %2").arg(logName(), outcomeOf(objects)));
    return m_parsedObjects;
}

void NLParser::preProcess() {}
void NLParser::tokenize() {}
void NLParser::parse() {}

void NLParser::postProcess()
{
    if (!m_parsedObjects)
        m_parsedObjects = std::make_shared<QVariantMap>();
}

NLTokenPtr NLParser::nextToken()
{
    // The lower bound matters too, since setCurrentTokenIndex accepts negative values.
    if (m_currentTokenIndex >= 0 && m_currentTokenIndex < m_tokenList.size())
        return m_tokenList.at(m_currentTokenIndex++);
    return nullptr;
}

void NLParser::logInfo(const QString &message) const { KM_LOG_INFO(message); }
void NLParser::logVerbose(const QString &message) const { KM_LOG_VERBOSE(message); }
bool NLParser::typedTextIsLogged() { return (km::log::levelFilter() & km::log::Verbose) != 0; }
void NLParser::logWarn(const QString &message) const { KM_LOG_WARN(message); }
void NLParser::logError(const QString &message) const { KM_LOG_ERROR(message); }

QString NLDescribeParsedObjects(const QVariantMap &objects)
{
    QStringList lines;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        const QVariant &v = it.value();
        const bool special = v.metaType() == QMetaType::fromType<km::Date>() ||
                             v.metaType() == QMetaType::fromType<km::DateComponents>();
        lines << QStringLiteral("    %1 = %2;").arg(it.key(), special ? NLDescribeValue(v) : v.toString());
    }
    return QStringLiteral("{\n%1\n}").arg(lines.join(QLatin1Char('\n')));
}
