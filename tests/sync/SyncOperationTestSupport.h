// Fixture of the sync operation tests: a store with a test account, scripted operations made by
// the factory for the account's entity, and runs on the sync queue to their end.
#pragma once

#include "support/StoreTest.h"
#include "sync/SyncOperation.h"

#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace km::test {

class ScriptedOperation;

// What the steps did, in order ("name iteration", "+fresh" when the pass began with an empty step
// dictionary).
class StepTrace {
public:
    void add(const QString &line);
    QStringList lines() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A step that waits until the test opens it (holding the sync queue meanwhile).
class Gate {
public:
    void wait();
    void open();
    bool waitUntilEntered(int timeoutMs = 60000);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_entered = false;
};

struct ScriptStep {
    QString name;
    std::function<void(ScriptedOperation &)> body;
    int timeout = 0;
    bool isFinal = false;
};

struct Script {
    QMap<QString, QList<ScriptStep>> steps;
    std::function<void(KMSyncAccount *, QVariantMap &)> accountHook;
};

class ScriptedOperation : public SyncOperation {
public:
    ScriptedOperation(std::shared_ptr<const Script> script, std::shared_ptr<StepTrace> trace)
        : m_script(std::move(script)), trace(std::move(trace))
    {
    }
    SyncSteps definedSteps() { return defineSyncSteps(); }
    std::shared_ptr<ScriptedOperation> shared()
    {
        return std::static_pointer_cast<ScriptedOperation>(shared_from_this());
    }

protected:
    SyncSteps defineSyncSteps() override;
    void setAccountSpecificDataForAccountOnSyncAccountDictionary(KMSyncAccount *account, QVariantMap &dictionary) override;

private:
    std::shared_ptr<const Script> m_script;

public:
    std::shared_ptr<StepTrace> trace;
};

// Step bodies.
namespace steps {
ScriptStep complete(const QString &name, int timeout = 0, bool isFinal = false);
ScriptStep report(const QString &name, const QString &domain, qint64 code, bool terminal,
                  quint64 options = SyncOperation::PresentationUserMessage, const QString &text = QStringLiteral("text"),
                  const QString &title = QStringLiteral("title"));
// Sets repeatSyncStep for passes 1..times.
ScriptStep repeat(const QString &name, int times);
ScriptStep never(const QString &name, int timeout = 0, bool isFinal = false);
ScriptStep hold(const QString &name, std::shared_ptr<Gate> gate, int timeout = 0);
ScriptStep fromAnotherThread(const QString &name);
} // namespace steps

class RecordingDelegate : public SyncOperationDelegate {
public:
    void syncOperationDidCompleteWithResults(const QVariantMap &results) override;
    int count() const;
    QVariantMap last() const;
    std::thread::id thread() const;

private:
    mutable std::mutex m_mutex;
    QList<QVariantMap> m_results;
    std::thread::id m_thread;
};

class SyncOperationTest : public StoreTest {
protected:
    static inline const QString kTestEntity = QStringLiteral("KMSyncAccountDesktop");
    static inline const QString kAccountTitle = QStringLiteral("Test account");

    void SetUp() override;
    void TearDown() override;

    // A saved account of the entity; its object ID.
    km::ostore::ObjectID makeAccount(const QString &entity, const QString &title, const QVariantMap &values = {});
    KMSyncAccount *accountOnMain(const km::ostore::ObjectID &id = {});
    QVariant accountValue(const QString &key, const km::ostore::ObjectID &id = {});

    // The factory's operation for the test account with the script's steps.
    std::shared_ptr<ScriptedOperation> make(const QString &type, const Script &script,
                                            const km::ostore::ObjectID &id = {});
    // Queues the operation on the sync queue and waits for its delegate and its finish.
    QVariantMap run(const std::shared_ptr<ScriptedOperation> &op);
    QVariantMap runScript(const QString &type, const Script &script) { return run(make(type, script)); }
    bool waitForEnd(const std::shared_ptr<ScriptedOperation> &op, int timeoutMs = 60000);
    void waitForSyncQueue();

    // User messages "SyncError" of the title: code -> title.
    QMultiMap<qint64, QString> userMessages(const QString &title = kAccountTitle);
    void seedUserMessage(const QString &title, qint64 code);

    static km::Error errorOf(const QVariantMap &results)
    {
        return results.value(SyncOperation::kSyncErrorKey).value<km::Error>();
    }

    km::ostore::ObjectID account;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<StepTrace> trace = std::make_shared<StepTrace>();
    QList<std::shared_ptr<Gate>> gates;
    std::shared_ptr<Gate> gate()
    {
        gates << std::make_shared<Gate>();
        return gates.last();
    }
};

} // namespace km::test
