/*
 * Points ALMANDER_CONTAINER_DIR at a new temporary folder for each test and runs the registered
 * resets, so that values cached from the previous container are dropped.
 */
#include "support/TestContainer.h"

#include "BuildConfig.h"

#include <QDir>
#include <map>
#include <mutex>
#include <string>

namespace km::test {

namespace {
std::mutex g_resetsMutex;
std::map<std::string, std::function<void()>> &resets()
{
    // A function-local static, so a registration made while another file's globals are initialised
    // finds the map built.
    static std::map<std::string, std::function<void()>> r;
    return r;
}
} // namespace

void registerCacheReset(const char *name, std::function<void()> reset)
{
    std::lock_guard lock(g_resetsMutex);
    resets()[name] = std::move(reset);
}

void runCacheResets()
{
    // Copied so the callbacks run without the lock; one that registers a reset would otherwise
    // deadlock.
    std::map<std::string, std::function<void()>> copy;
    {
        std::lock_guard lock(g_resetsMutex);
        copy = resets();
    }
    for (auto &[name, fn] : copy)
        fn();
}

void ContainerTest::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    // Kept apart from the value, because a variable that was set but empty must come back as
    // empty, not unset.
    m_hadContainer = qEnvironmentVariableIsSet("ALMANDER_CONTAINER_DIR");
    m_savedContainer = qgetenv("ALMANDER_CONTAINER_DIR");
    QDir(m_dir->path()).mkpath(QStringLiteral("container"));
    qputenv("ALMANDER_CONTAINER_DIR", QFile::encodeName(containerDir()));
    runCacheResets();
}

void ContainerTest::TearDown()
{
    runCacheResets();
    if (m_hadContainer)
        qputenv("ALMANDER_CONTAINER_DIR", m_savedContainer);
    else
        qunsetenv("ALMANDER_CONTAINER_DIR");
    m_dir.reset();
}

QString ContainerTest::containerDir() const
{
    return m_dir->path() + QStringLiteral("/container");
}

QString ContainerTest::containerPath(const QString &relative) const
{
    return containerDir() + QLatin1Char('/') + relative;
}

QString sourceDataDir()
{
    return QStringLiteral(ALMANDER_SOURCE_DIR "/tests/data");
}

} // namespace km::test
