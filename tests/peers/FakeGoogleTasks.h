// Google Tasks on FakeGoogleApi, written from the Tasks API v1 reference ("REST Resource:
// tasklists", "REST Resource: tasks", "Method: tasks.list", "Method: tasks.move", "Order Google
// Tasks", "Use Google Tasks Parameters", "Send batch requests" at /batch/tasks/v1): task lists
// listed in pages, inserted, patched and deleted (with their tasks); tasks listed by updatedMin
// (at or after), showDeleted, showCompleted (default true) and showHidden (default false) in pages
// of maxResults (at most 100, 20 by default); inserts go first among their siblings; "due" keeps
// its date only; moves by parent and previous (an unknown previous or one that is not a sibling:
// 400), subtasks moving with their parent; sibling order by 20-digit zero-padded positions taken
// between the neighbours (siblings renumbered, with new etags, only when no gap is left); deletes
// mark the task and its subtasks "deleted" (404 unknown, 410 already deleted). Every write gives
// the task a new etag and "updated", and the task list a new "updated". What it chooses beyond the
// reference is in fake-assumptions.md.
#pragma once

#include "peers/FakeGoogleApi.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>

namespace km::test
{

class FakeGoogleTasks
{
public:
    static inline const QString kTasklists = QStringLiteral("/tasks/v1/users/@me/lists");
    static constexpr int kDefaultTaskPageSize = 20;
    static constexpr int kMaximumTaskPageSize = 100;
    static constexpr int kDefaultListPageSize = 1000;

    explicit FakeGoogleTasks(LoopbackHttpServer::Mode mode = LoopbackHttpServer::Plain);
    ~FakeGoogleTasks();

    FakeGoogleApi &api() { return m_api; }
    FakeHttpServer &server() { return m_api.server(); }

    // A task list; its id is returned (given or made).
    QString addTasklist(const QString &title, const QString &id = {});
    // A task put as Google would after an insert (first among its siblings) or, with previous,
    // after that sibling; its id is returned (made when the resource has none).
    QString addTask(const QString &tasklistId, const QJsonObject &task, const QString &parent = {},
                    const QString &previous = {});
    // Fields merged into the task (a write: new etag and updated).
    void changeTask(const QString &tasklistId, const QString &taskId, const QJsonObject &fields);
    // As tasks.move / tasks.delete would; false when the API would refuse it.
    bool moveTask(const QString &tasklistId, const QString &taskId, const QString &parent, const QString &previous);
    bool deleteTask(const QString &tasklistId, const QString &taskId);
    void removeTasklist(const QString &tasklistId);

    QList<QJsonObject> tasklists() const;
    QJsonObject tasklist(const QString &id) const;
    // Every task of the list, deleted ones included, in storage order.
    QList<QJsonObject> tasks(const QString &tasklistId) const;
    QJsonObject task(const QString &tasklistId, const QString &taskId) const;
    // The titles of the list's live tasks in Google's order: parents by position, each followed
    // by its subtasks by position, subtasks indented by two blanks per level.
    QStringList outline(const QString &tasklistId) const;
    // Every task listing answers this nextPageToken (a listing that never ends); empty: off.
    void setStuckTaskPageToken(const QString &token);
    // Positions are taken from [0, space); a small space makes renumbering happen soon.
    void setPositionSpace(quint64 space);

    // The API requests answered, batch parts included ("POST /tasks/v1/...?...").
    QStringList requestLines() const;
    int requestCount(const QByteArray &method, const QString &pathPrefix) const;

    struct State;

private:
    FakeGoogleApi m_api;
    std::shared_ptr<State> m_state;
};

} // namespace km::test
