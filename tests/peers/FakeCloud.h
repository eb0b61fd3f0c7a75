// The cloud sync service on FakeHttpServer: users signed in by e-mail and the password's MD5,
// sessions on the server clock with the per-collection last-edit and last-delete dates, session
// end, user creation, data statistics, the Dorudoze address, the deletion of a user's data and the
// 19 record collections (fetch by pages, post, delete), upload addresses, uploads and downloads of
// files, contacts by uid and the synced preferences.
// Replies use the service's envelope: a result under its own key, or {"error": {"id", "msg"}}.
// Errors and expired sessions are injected on demand; hangs and other transport faults come from
// server().setFault. What it chooses beyond the paths and envelopes is in fake-assumptions.md.
#pragma once

#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace km::test {

class FakeCloud {
public:
    explicit FakeCloud(LoopbackHttpServer::Mode mode = LoopbackHttpServer::Plain);
    ~FakeCloud();

    FakeHttpServer &server();
    QByteArray base() const;

    // The key session/start must carry (empty: any).
    void setApiKey(const QString &key);
    // A user; returns its ID ("u1", "u2"...).
    QString addUser(const QString &email, const QString &password);
    // Dates of the session reply, by key ("lastTaskDelete"...), as JSON date text.
    void setSessionValue(const QString &key, const QJsonValue &value);
    // Replaces the whole "session" member of every later session/start reply (sessionID included).
    void setSessionOverride(const QJsonObject &session);
    // Sessions started so far answer 33 from now on.
    void expireSessions();
    // The next `times` requests (-1: all) whose path starts with pathPrefix ("/users/deleteData")
    // answer the error envelope (200).
    void injectError(const QString &pathPrefix, int id, const QString &msg, int times = 1);
    // The next request on the path answers this body as it is.
    void injectReply(const QString &path, const QByteArray &body, int times = 1);
    void setDataStatistics(const QJsonObject &statistics);

    // Collections ("calendars"...): GET with bucketSize, modAfter (records at or after it), offset
    // (the index of the next record, as text) and deleted=1 (tombstone UIDs under "ids"). The
    // session's "last<Word>Edit" and "last<Word>Delete" dates are the latest record and tombstone
    // times unless set with setSessionValue.
    // Stores or replaces the record by "uid"; "lastUpdated" is the server time unless given.
    void putRecord(const QString &collection, QJsonObject record);
    // Replaces the record by a tombstone at the server time.
    void deleteRecord(const QString &collection, const QString &uid);
    QList<QJsonObject> records(const QString &collection) const;
    // GETs of the collection's second and later pages (with "offset") lose their connection.
    void dropLaterPages(const QString &collection);
    // UIDs of the collection's tombstones.
    QStringList tombstones(const QString &collection) const;
    // POST {"<collection>": [records]} stores each record at the server time; DELETE with one
    // "id" per UID leaves tombstones at the server time. Both answer {"lastSeen": that time}.

    // Files. users/getUploadURLs answers `count` one-shot absolute addresses (at most the limit
    // set, -1: no limit); a multipart POST of part "file" to one stores a blob and answers its
    // information {"blobKey", "fileName", "size"}; /download/<blobKey> answers its bytes, 404 for
    // an unknown key.
    void setUploadURLLimit(int limit);
    // A stored blob under a new key; its information (without "size" when withSize is false).
    QJsonObject putBlob(const QString &fileName, const QByteArray &bytes, bool withSize = true);
    QByteArray blob(const QString &blobKey) const;
    QList<QJsonObject> blobs() const;
    // Downloads of the key answer these bytes instead (longer than the blob, say).
    void setDownloadBody(const QString &blobKey, const QByteArray &bytes);

    // Contacts: GET contacts?id=<uid> answers {"contacts": [{"uid", "vCard"}]} ([] unknown); POST
    // {"contacts": [...]} stores each by uid.
    void putContact(const QString &uid, const QString &vCard);
    QJsonObject contacts() const; // uid -> vCard
    // The bodies of the contact POSTs, in order.
    QList<QJsonArray> contactPosts() const;

    // Preferences: POST {"preferences": {...}} stores them and answers {"lastSeen": the server
    // second}, which becomes the session's "lastPreferencesEdit"; GET answers {"preferences",
    // "lastSeen"} (that edit time).
    void setPreferences(const QJsonObject &preferences, double time);
    QJsonObject preferences() const;
    // POST replies leave "lastSeen" out.
    void omitPreferencesLastSeen(bool omit);

    // Sessions started and ended (IDs), users created (their JSON).
    QStringList sessionsStarted() const;
    QStringList sessionsEnded() const;
    QList<QJsonObject> createdUsers() const;
    // Users whose data was deleted (IDs).
    QStringList deletedData() const;
    // The requests whose decoded path is `path` (leading "/").
    QList<HttpExchange> requestsTo(const QString &path) const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<FakeHttpServer> m_server;
};

} // namespace km::test
