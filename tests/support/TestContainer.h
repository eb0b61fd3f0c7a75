// Test fixture support: a fresh app-group container for every test.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace km::test {

// Process-wide caches (container root, default zone, formatter caches, ...) register a reset here;
// every ContainerTest calls all of them before and after each test.
void registerCacheReset(const char *name, std::function<void()> reset);
void runCacheResets();

// Gives the test its own temporary container through ALMANDER_CONTAINER_DIR, and a temporary
// XDG_DATA_HOME / XDG_CONFIG_HOME / HOME so nothing touches the user's files.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The container root of this test (exists).
    QString containerDir() const;
    // A path inside the container root.
    QString containerPath(const QString &relative) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedContainer;
    bool m_hadContainer = false;
};

// The directory of test data shipped in the source tree (tests/data).
QString sourceDataDir();

// Full path of the Debian interpreter, for independent checkers (plistlib, icalendar, dateutil).
inline const char *systemPython() { return "/usr/bin/python3"; }

} // namespace km::test
