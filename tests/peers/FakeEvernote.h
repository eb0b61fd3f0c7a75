// The notes service's note store on the loopback router, speaking Thrift binary over HTTP POST
// with the client's own codec: a USN counter, fullSyncBefore and the server clock; tags,
// notebooks (one default), linked notebooks and notes with resources, trash and expunge; sync
// chunks by filter and maxEntries; the token checked; injected exceptions per call; a log of the
// decoded calls. What it chooses beyond the service's IDL is in fake-assumptions.md.
#pragma once

#include "sync/evernote/EDAMTypes.h"
#include "support/FakeHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

namespace km::test {

class FakeEvernote {
public:
    static inline const QByteArray kPath = "/shard/s1/notestore";

    struct LoggedCall {
        QByteArray method;
        qint32 sequenceId = 0;
        QString token;
    };

    explicit FakeEvernote(LoopbackHttpServer::Mode mode = LoopbackHttpServer::Plain);
    ~FakeEvernote();

    FakeHttpServer &server();
    QUrl noteStoreUrl() const;

    // The token every call must carry ("tok-s3cr3t" at first); expired answers AUTH_EXPIRED.
    void setToken(const QString &token);
    void setTokenExpired(bool expired);

    qint32 updateCount() const;
    void setFullSyncBefore(qint64 milliseconds);
    // Milliseconds since 1970 on the server clock.
    qint64 serverTime() const;

    // Seeding, each taking the next USN.
    km::evernote::Tag addTag(const QString &name, const QString &parentGuid = {});
    km::evernote::Notebook addNotebook(const QString &name, bool isDefault = false, const QString &stack = {});
    km::evernote::LinkedNotebook addLinkedNotebook(const QString &shareName);
    km::evernote::Note addNote(const km::evernote::Note &note);
    // Removes for good; the GUID shows in the expunged lists.
    void expungeNote(const QString &guid);
    void expungeTag(const QString &guid);
    void expungeNotebook(const QString &guid);

    std::optional<km::evernote::Note> note(const QString &guid) const;
    // The titles of the notes not in the trash.
    QStringList activeNoteTitles() const;
    QList<km::evernote::Tag> tags() const;
    QList<km::evernote::Notebook> notebooks() const;
    QString defaultNotebookGuid() const;
    // en-media hashes of a note's content with no resource of that hash.
    QStringList mediaHashesWithoutResource(const QString &noteGuid) const;

    // The next `times` calls of method answer this instead.
    void injectUserException(const QByteArray &method, qint32 errorCode, const QString &parameter = {}, int times = 1);
    void injectSystemException(const QByteArray &method, qint32 errorCode, std::optional<qint32> rateLimitDuration = {},
                               int times = 1);
    void injectNotFound(const QByteArray &method, const QString &identifier, int times = 1);
    // Raw reply bytes for the next call of method (a malformed or mismatched reply).
    void injectRawReply(const QByteArray &method, const QByteArray &bytes, int times = 1);
    // The next `times` calls of the method are applied, and their connection closes without the reply.
    void dropRepliesAfterApplying(const QByteArray &method, int times = 1);
    // The next `times` calls of the method are applied, and their replies held until
    // server().releaseHeld() (or the client gives up).
    void holdRepliesAfterApplying(const QByteArray &method, int times = 1);

    QList<LoggedCall> calls() const;
    void clearCalls();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::unique_ptr<FakeHttpServer> m_server;
};

} // namespace km::test
