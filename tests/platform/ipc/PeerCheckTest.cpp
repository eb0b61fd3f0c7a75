/*
 * Checks how a D-Bus caller is judged before it counts as the main application. A table feeds
 * invented facts to judgePeer, so its verdicts are reached without a bus, and a second test covers
 * how process ids and links become executable paths. The bus fixture then opens three connections
 * from this one process, and PeerVerifier gathers real facts about them. As all three share user,
 * pid and executable, owning the main service name is what tells the peer from the stranger.
 */
#include "platform/ipc/BusCalls.h"
#include "platform/ipc/PeerCheck.h"
#include "platform/ipc/WireNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace km::ipc;

namespace {

struct JudgeCase {
    const char *what;
    const char *sender;
    PeerFacts facts;
    PeerExpectation expected;
    PeerVerdict verdict;
};

// The pid can stay fixed at 42, since a PeerExpectation holds just a user id and a path to compare
// with.
PeerFacts facts(const char *owner, std::optional<uint> uid, const char *exe)
{
    PeerFacts f;
    f.mainServiceOwner = QString::fromLatin1(owner);
    f.uid = uid;
    f.pid = 42;
    f.executable = QString::fromLatin1(exe);
    return f;
}

const PeerExpectation kExpected{1000, QStringLiteral("/opt/almander/bin/almander")};

} // namespace

TEST(PeerCheck, JudgesEveryCondition)
{
    // Apart from the well-known name row, each refused row changes one input of the accepted row,
    // so its verdict names the failed check. That one row is refused although sender and owner are
    // equal: a sender has to be a unique name such as :1.7. Uid 0 gets no exception, and paths are
    // compared whole, not by prefix.
    const JudgeCase cases[] = {
        {"all facts match", ":1.7", facts(":1.7", 1000, "/opt/almander/bin/almander"), kExpected, PeerVerdict::Accepted},
        {"no sender", "", facts(":1.7", 1000, "/opt/almander/bin/almander"), kExpected, PeerVerdict::NoSender},
        {"well-known sender name", "com.larvickworks.almander", facts("com.larvickworks.almander", 1000, "/opt/almander/bin/almander"),
         kExpected, PeerVerdict::NoSender},
        {"name owned by another", ":1.7", facts(":1.8", 1000, "/opt/almander/bin/almander"), kExpected, PeerVerdict::NotNameOwner},
        {"name not owned", ":1.7", facts("", 1000, "/opt/almander/bin/almander"), kExpected, PeerVerdict::NotNameOwner},
        {"other user", ":1.7", facts(":1.7", 0, "/opt/almander/bin/almander"), kExpected, PeerVerdict::OtherUser},
        {"user unknown", ":1.7", facts(":1.7", std::nullopt, "/opt/almander/bin/almander"), kExpected, PeerVerdict::UnknownUser},
        {"other executable", ":1.7", facts(":1.7", 1000, "/usr/bin/python3"), kExpected, PeerVerdict::OtherExecutable},
        {"executable prefix only", ":1.7", facts(":1.7", 1000, "/opt/almander/bin/almander-evil"), kExpected, PeerVerdict::OtherExecutable},
        {"executable unreadable", ":1.7", facts(":1.7", 1000, ""), kExpected, PeerVerdict::UnknownExecutable},
        {"nothing configured", ":1.7", facts(":1.7", 1000, "/opt/almander/bin/almander"), PeerExpectation{1000, {}},
         PeerVerdict::NoExecutableConfigured},
    };
    for (const JudgeCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judgePeer(QString::fromLatin1(c.sender), c.facts, c.expected), c.verdict);
    }
}

TEST(PeerCheck, ExecutableOfProcessResolvesLinksAndRejectsMissing)
{
    const QString self = resolvedExecutablePath(QCoreApplication::applicationFilePath());
    ASSERT_FALSE(self.isEmpty());
    EXPECT_EQ(executableOfProcess(static_cast<uint>(::getpid())), self);
    // No process has pid 0, and Linux hands out no pid as high as the next one, so both lookups
    // must fail with an empty string.
    EXPECT_EQ(executableOfProcess(0), QString());
    EXPECT_EQ(executableOfProcess(0x7ffffff0u), QString());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("link-to-self"));
    ASSERT_TRUE(QFile::link(self, link));
    EXPECT_EQ(resolvedExecutablePath(link), self);
    EXPECT_EQ(resolvedExecutablePath(dir.filePath(QStringLiteral("missing"))), QString());
}

// Over a real bus: one connection plays the main application, another one a stranger.
class PeerVerifierBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each connection name opens a bus connection of its own with its own unique name; reusing
        // one name would return the same connection.
        helper = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-peer-helper"));
        peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-peer-main"));
        stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("km-peer-stranger"));
        if (!helper.isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(requestName(peer, mainServiceName()));
    }
    void TearDown() override
    {
        for (const char *n : {"km-peer-helper", "km-peer-main", "km-peer-stranger"})
            QDBusConnection::disconnectFromBus(QString::fromLatin1(n));
    }
    // QDBusConnection has no default constructor, so the members start as placeholder handles
    // until SetUp assigns the real ones.
    QDBusConnection helper{QString()};
    QDBusConnection peer{QString()};
    QDBusConnection stranger{QString()};
};

TEST_F(PeerVerifierBusTest, AcceptsOnlyTheNameOwnerRunningTheConfiguredExecutable)
{
    PeerVerifier verifier(helper, mainServiceName());
    // The peer already owns the name here, yet it is refused: without a configured executable
    // nobody is accepted.
    EXPECT_EQ(verifier.verify(peer.baseService()), PeerVerdict::NoExecutableConfigured);

    // The peer connection lives in this test process, so its executable is this test binary.
    verifier.setExpectedExecutable(QCoreApplication::applicationFilePath());
    PeerFacts facts;
    EXPECT_EQ(verifier.verify(peer.baseService(), &facts), PeerVerdict::Accepted);
    // The fallbacks cannot match this process, so a fact left unset fails the comparison instead
    // of passing unnoticed.
    EXPECT_EQ(facts.uid.value_or(~0u), static_cast<uint>(::getuid()));
    EXPECT_EQ(facts.pid.value_or(0), static_cast<uint>(::getpid()));

    EXPECT_EQ(verifier.verify(stranger.baseService()), PeerVerdict::NotNameOwner);
    EXPECT_EQ(verifier.verify(QStringLiteral(":1.999999")), PeerVerdict::NotNameOwner);

    verifier.setExpectedExecutable(QStringLiteral("/usr/bin/python3"));
    EXPECT_EQ(verifier.verify(peer.baseService()), PeerVerdict::OtherExecutable);

    // Ownership is checked on every call: once the name is released the peer is refused.
    verifier.setExpectedExecutable(QCoreApplication::applicationFilePath());
    releaseName(peer, mainServiceName());
    EXPECT_EQ(verifier.verify(peer.baseService()), PeerVerdict::NotNameOwner);
}
