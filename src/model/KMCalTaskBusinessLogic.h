// The business-logic object of a task: the bridge's mapping between the task and its system
// reminder works through it. The task owns it and points it at itself.
#pragma once

class KMCalTask;

class KMCalTaskBusinessLogic {
public:
    explicit KMCalTaskBusinessLogic(KMCalTask *task = nullptr) : m_task(task) {}
    virtual ~KMCalTaskBusinessLogic() = default;

    // Non-owning: the task clears this before it goes.
    KMCalTask *representedTask() const { return m_task; }
    void setRepresentedTask(KMCalTask *task) { m_task = task; }

private:
    KMCalTask *m_task;
};
