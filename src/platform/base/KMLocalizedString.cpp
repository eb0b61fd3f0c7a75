/*
 * Looks up texts in the application's installed translator, and keeps at most one such translator,
 * replaced under a mutex.
 */
#include "platform/base/KMLocalizedString.h"

#include <QCoreApplication>
#include <QTranslator>
#include <memory>
#include <mutex>

namespace {
std::mutex g_stringsMutex;
std::unique_ptr<QTranslator> g_translator;
} // namespace

QString KMLocalizedString(const QString &key)
{
    const QByteArray utf8 = key.toUtf8();
    const QString text = QCoreApplication::translate("AlmanderCommon", utf8.constData());
    // An empty translation falls back to the key.
    return text.isEmpty() ? key : text;
}

namespace km {

void removeTranslations()
{
    std::lock_guard lock(g_stringsMutex);
    if (g_translator) {
        // Taken off the application before it is deleted.
        QCoreApplication::removeTranslator(g_translator.get());
        g_translator.reset();
    }
}

bool installTranslations(const QString &directory, const QLocale &locale)
{
    // Called before locking, because it takes the same non-recursive mutex. The previous
    // translator is gone even when the load below fails.
    removeTranslations();
    auto t = std::make_unique<QTranslator>();
    if (!t->load(locale, QStringLiteral("AlmanderCommon"), QStringLiteral("_"), directory))
        return false;
    std::lock_guard lock(g_stringsMutex);
    QCoreApplication::installTranslator(t.get());
    g_translator = std::move(t);
    return true;
}

} // namespace km
