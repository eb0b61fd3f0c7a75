#include "quickentry/NLParser.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

namespace {

// Log lines of the parser hold typed text: only when the program logs at all.
bool loggingIsOn() { return km::log::levelFilter() != 0; }

} // namespace

NLParser::NLParser() = default;
NLParser::~NLParser() = default;

void NLParser::assertMainThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "NLParser", "quick-entry parsers run on the main thread only");
}

NLParsedObjects NLParser::parseText(const QString &text)
{
    assertMainThread();
    if (loggingIsOn()) {
        KM_LOG_INFO(QStringLiteral("[NLParser parseText:]  ****** Starting a new parse ******"));
        KM_LOG_INFO(QStringLiteral("[NLParser parseText:]  Parsing text: %1").arg(text));
        if (m_preferredDate)
            KM_LOG_INFO(QStringLiteral("[NLParser parseText:]  Preferred date: %1")
                            .arg(NLDescribeValue(QVariant::fromValue(*m_preferredDate))));
    }
    m_text = text;
    m_currentTokenIndex = 0;
    m_tokenList = {};
    m_parsedObjects = std::make_shared<QVariantMap>();
    m_amPmAffinity = QStringLiteral("o'clock");
    preProcess();
    tokenize();
    parse();
    postProcess();
    if (loggingIsOn())
        KM_LOG_INFO(QStringLiteral("[NLParser parseText:]  Done parsing, parsedObjects: %1")
                        .arg(NLDescribeParsedObjects(m_parsedObjects ? *m_parsedObjects : QVariantMap())));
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
    if (m_currentTokenIndex >= 0 && m_currentTokenIndex < m_tokenList.size())
        return m_tokenList.at(m_currentTokenIndex++);
    return nullptr;
}

void NLParser::logInfo(const QString &message) const { KM_LOG_INFO(message); }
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
