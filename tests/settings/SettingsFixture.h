// A fresh container and a fresh shared settings controller for every test, with the refreshes the
// controller sends recorded instead of going over the link.
#pragma once

#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "support/TestContainer.h"
#include "SettingsTestSupport.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

namespace km::test {

class SettingsTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        KMDefaultKeys::setIdentifierServiceForTesting(QStringLiteral("DesktopAlmander-test"));
        reopen();
    }
    // A new start of the program on the current container: the controller forgets everything and
    // reads the suite again.
    void reopen()
    {
        KMDefaultKeys::resetForTesting();
        defaults()->setRefreshSender([this](const QString &key) {
            QMutexLocker l(&m_refreshLock);
            m_refreshes.append(key);
        });
    }
    void TearDown() override
    {
        defaults()->setRefreshSender({});
        ContainerTest::TearDown();
    }

    static KMSharedUserDefaultsController *defaults() { return KMDefaultKeys::sharedGroupDefaults(); }
    QString suitePath() const { return km::settings::SuiteFile::defaultPath(); }
    QStringList refreshes()
    {
        QMutexLocker l(&m_refreshLock);
        return m_refreshes;
    }
    void clearRefreshes()
    {
        QMutexLocker l(&m_refreshLock);
        m_refreshes.clear();
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private:
    QMutex m_refreshLock;
    QStringList m_refreshes;
};

} // namespace km::test
