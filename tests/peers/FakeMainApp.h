// Test-side handle on a stand-in main application (km_fake_main_app, see StandInMain.cpp).
//
//   km::test::FakeMainApp main;
//   ASSERT_TRUE(main.start());                       // owns the main application's name
//   auto r = main.callHelper(km::ipc::basicInterface(), "RefreshWithKey", {QStringLiteral("KMFoo")});
//   EXPECT_TRUE(r.error.isEmpty());
//   EXPECT_TRUE(main.waitForReceived(1));            // what the helper sent it
//
// km_fake_other_app is the same program under another file name: the helper never verifies it.
// Tests using either run on a session bus of their own (km_test OWN_BUS).
#pragma once

#include <QDBusConnection>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace km::test {

class PeerProcess;

class FakeMainApp {
public:
    static QString mainAppExecutable();   // km_fake_main_app
    static QString otherAppExecutable();  // km_fake_other_app

    explicit FakeMainApp(const QString &executable = mainAppExecutable());
    ~FakeMainApp();   // asks the stand-in to quit, then ends it

    // Starts the stand-in (extra options: --no-name, --hello, --record FILE,
    // --suite FILE, --started FILE: see StandInMain.cpp) and waits until it serves.
    bool start(const QStringList &options = {});
    // Attaches to a stand-in that someone else started (by its unique name).
    void attach(const QString &uniqueName);

    QString uniqueName() const { return m_uniqueName; }
    // The stand-in's standard output so far (READY/HELLO lines).
    QString output();

    struct CallResult {
        QString error;          // D-Bus error name, empty on success
        QString message;
        QVariantList results;
    };
    // The stand-in calls the helper (at its well-known name) and reports the answer.
    CallResult callHelper(const QString &interface, const QString &member, const QVariantList &arguments = {});

    // Started with --database FILE (and the model of this source tree): the stand-in writes rows of
    // the entity (new ones, retitled and deleted ones by URI), saves, and sends the helper the
    // change dictionary of the save, which is answered here with the helper's error, if any.
    struct WriteResult {
        QString error;
        QVariantMap changes;
    };
    WriteResult writeAndSend(const QString &entity, int inserts, const QStringList &updates = {},
                             const QStringList &deletes = {});
    // The options that open the helper's database file.
    static QStringList databaseOptions(const QString &databaseFile);

    // Everything the stand-in received, oldest first.
    QJsonArray received();
    // Runs the event loop until the stand-in has received at least count calls (false on timeout).
    bool waitForReceived(int count, int timeoutMs = 60000);

    // The stand-in sends a signal without arguments from the main application's object path.
    void emitSignal(const QString &interface, const QString &member);
    // The stand-in emits the signal member on the main application's Main interface with the
    // user info {"key": key}; false when it could not.
    bool emitSignalWithKey(const QString &member, const QString &key);

    bool releaseName();
    bool takeName();
    void quit();

private:
    QDBusMessage control(const QString &member, const QVariantList &arguments = {});

    QString m_executable;
    std::unique_ptr<PeerProcess> m_process;
    QString m_uniqueName;
    QByteArray m_output;
    QDBusConnection m_bus;
};

// Runs the event loop until pred() is true (false on timeout).
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 60000);

} // namespace km::test
