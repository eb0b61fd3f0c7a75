#include "app/ProgramStart.h"
#include "app/SignalHandler.h"
#include "platform/base/KMLocalizedString.h"
#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QCloseEvent>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace {

// Every literal key the sources hand to the strings table, with the file that uses it first.
std::map<QString, QString> keysUsedBySources()
{
    const QString literal = QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re");
    const QStringList direct = {
        QStringLiteral(R"re(KMLocalizedString\(\s*QStringLiteral\(\s*)re") + literal + QStringLiteral(R"re(\s*\)\s*\))re"),
        QStringLiteral(R"re(KMLocalizedString\(\s*u)re") + literal + QStringLiteral("_s"),
        QStringLiteral(R"re(KMLocalizedString\(\s*QString::from(?:Latin1|Utf8)\(\s*)re") + literal,
        QStringLiteral(R"re(translate\(\s*"AlmanderCommon"\s*,\s*)re") + literal,
        // Both keys of a choice: KMLocalizedString(c ? QStringLiteral("a") : QStringLiteral("b")).
        QStringLiteral(R"re(KMLocalizedString\([^;?()]*(?:\([^;?()]*\)[^;?()]*)*\?\s*QStringLiteral\(\s*)re") + literal,
        QStringLiteral(R"re(KMLocalizedString\([^;?()]*(?:\([^;?()]*\)[^;?()]*)*\?\s*QStringLiteral\(\s*"(?:[^"\\]|\\.)*"\s*\)\s*:\s*QStringLiteral\(\s*)re") + literal,
    };
    // Files with a short-hand of their own for the table, or the shared one (LocalizedKey.h).
    const QRegularExpression lHelper(QStringLiteral(R"re(QString L\(const char \*\w+\)[^}]*KMLocalizedString)re"));
    const QRegularExpression commonHelper(QStringLiteral(R"re(QString common\(const char \*\w+\)[^}]*AlmanderCommon)re"));
    const QRegularExpression unicodeEscape(QStringLiteral(R"re(\\u([0-9A-Fa-f]{4}))re"));

    std::map<QString, QString> keys;
    QDirIterator it(QStringLiteral(KM_SOURCE_ROOT), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        QStringList patterns = direct;
        if (lHelper.match(text).hasMatch() || text.contains(QStringLiteral("#include \"platform/base/LocalizedKey.h\"")))
            patterns << QStringLiteral(R"re(\bL\(\s*)re") + literal + QStringLiteral(R"re(\s*\))re");
        if (commonHelper.match(text).hasMatch())
            patterns << QStringLiteral(R"re(\bcommon\(\s*)re") + literal + QStringLiteral(R"re(\s*\))re")
                     << QStringLiteral(R"re(\bcommon\([^;]*?\?\s*)re") + literal;
        for (const QString &pattern : patterns) {
            auto matches = QRegularExpression(pattern).globalMatch(text);
            while (matches.hasNext()) {
                QString key = matches.next().captured(1);
                QRegularExpressionMatch escape;
                while ((escape = unicodeEscape.match(key)).hasMatch())
                    key.replace(escape.capturedStart(), escape.capturedLength(),
                                QChar(escape.captured(1).toUShort(nullptr, 16)));
                key.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                keys.emplace(key, path.mid(int(qstrlen(KM_SOURCE_ROOT)) + 1));
            }
        }
    }
    return keys;
}

} // namespace

TEST(ProgramTranslations, everyKeyTheSourcesUseHasItsEnglishText)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral("AlmanderCommon_en"), km::kBuiltInTranslations));
    const auto keys = keysUsedBySources();
    // The scan itself must find the table's users, or the test proves nothing.
    ASSERT_GT(keys.size(), 200u);
    ASSERT_TRUE(keys.count(QStringLiteral("InTimeZoneFormat")));
    for (const auto &[key, file] : keys) {
        const QString text = english.translate("AlmanderCommon", key.toUtf8().constData());
        EXPECT_FALSE(text.isEmpty()) << "no English text for \"" << key.toStdString() << "\" (" << file.toStdString()
                                     << ")";
    }
}

// What the Today window and its menus show comes from these areas: a German run shows no English.
TEST(ProgramTranslations, theTodayWindowsKeysHaveGermanTexts)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral("AlmanderCommon_de"), km::kBuiltInTranslations));
    const QStringList areas = {"focus/", "taskviews/", "recurrence/", "foundation/", "app/",
                               "model/", "intermediary/", "eventkit/", "platform/"};
    int checked = 0;
    for (const auto &[key, file] : keysUsedBySources()) {
        if (!std::any_of(areas.begin(), areas.end(), [&](const QString &a) { return file.startsWith(a); }))
            continue;
        ++checked;
        EXPECT_FALSE(german.translate("AlmanderCommon", key.toUtf8().constData()).isEmpty())
            << "no German text for \"" << key.toStdString() << "\" (" << file.toStdString() << ")";
    }
    EXPECT_GT(checked, 100);
}

TEST(ProgramTranslations, aLocaleWithoutTableFallsBackToEnglish)
{
    struct Case {
        const char *locale;
        const char *inTimeZone;
        const char *dayBefore;
    };
    const Case cases[] = {
        {"en_US", "in %1", "The day before at %1"},
        {"fr_FR", "in %1", "The day before at %1"},
        {"de_DE", "in %1", "Am Vortag um %1"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(km::app::installProgramTranslations(QLocale(QString::fromLatin1(c.locale)))) << c.locale;
        EXPECT_EQ(KMLocalizedString(QStringLiteral("InTimeZoneFormat")), QString::fromUtf8(c.inTimeZone)) << c.locale;
        EXPECT_EQ(KMLocalizedString(QStringLiteral("DayBeforeAtSpecificTime")), QString::fromUtf8(c.dayBefore))
            << c.locale;
    }
    km::removeTranslations();
}

namespace {
// A window that turns a close into hiding later, as a summary with its own loop may do.
class RefusesToClose : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};
} // namespace

// A menu or a summary runs a loop of its own and may refuse a close; the signal ends the program's
// loop all the same. Run in a child: ending the application's loop tells the whole process it quits.
TEST(QuitOnSignals, aSignalEndsTheProgramLoopFromInsideANestedLoop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            km::app::installQuitOnSignals();
            RefusesToClose summary;
            summary.show();
            bool nestedEnded = false;
            QTimer::singleShot(0, [&nestedEnded] {
                QEventLoop nested;
                QTimer::singleShot(0, [] { ::raise(SIGTERM); });
                nested.exec();
                nestedEnded = true;
            });
            // Only reached when the signal did not end the loops.
            QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
            const int status = QCoreApplication::exec();
            std::_Exit(status == 0 && nestedEnded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
