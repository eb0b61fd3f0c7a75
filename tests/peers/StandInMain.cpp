// A stand-in for the main application on the session bus, for tests.
//
// It owns the main application's well-known name, exports the Basic and Main interfaces at the
// main application's object path and records every call it receives. A control object at
// /standin (interface org.kmtest.StandIn) lets a test read the record, make the stand-in call the
// helper, release its name and quit:
//   Received() -> s                       JSON array of {"interface","member","args","sender"}
//   CallHelper(s interface, s member, av arguments) -> s
//                                         JSON {"error": name or "", "message": text, "results": [...]}
//   EmitSignal(s interface, s member)     sends that signal (no arguments) from the main object path
//   ReleaseName() -> b, TakeName() -> b, Quit()
//   WriteAndSend(s entity, i inserts, as updates, as deletes) -> s
//                                         with --database: inserts rows of the entity, retitles and
//                                         deletes the rows of the given object URIs, saves, sends the
//                                         helper ProcessWithChangeDictionary with the saved URIs and
//                                         answers JSON {"error": ..., "changes": {...}}
//
// Options: --no-name (do not take the name), --hello (call the helper's GetVersionInfo once the name
// is owned), --record FILE (also append each received call to FILE as one JSON line),
// --lifetime SECONDS (quit after that long; 120 by default, so no stand-in outlives a test run),
// --suite FILE (on each RefreshWithKey, read FILE at once, as the main application re-reads the
// settings suite, and keep its text in the entry under "suite"), --database FILE (open the helper's
// database with the object store and the model in --model DIR, for WriteAndSend), --started FILE
// (append one line "started" to FILE first thing, so a test counts the launches).
// Prints "READY <unique name>" once it serves, "HELLO <json>" after --hello, "NAME-TAKEN" and exits
// with 3 when the name is owned already.
#include "platform/ipc/BusCalls.h"
#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/WireNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

using namespace km::ipc;

namespace {

QJsonArray g_received;
QString g_recordFile;
QString g_suiteFile;

QString callHelper(QDBusConnection bus, const QString &interface, const QString &member, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(helperServiceName(), helperObjectPath(), interface, member);
    call.setAutoStartService(false);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 20000);
    QJsonObject out;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        out.insert(QStringLiteral("error"), reply.errorName());
        out.insert(QStringLiteral("message"), reply.errorMessage());
    } else {
        out.insert(QStringLiteral("error"), QString());
    }
    QJsonArray results;
    for (const QVariant &v : reply.arguments())
        results.append(QJsonValue::fromVariant(fromDBus(v)));
    out.insert(QStringLiteral("results"), results);
    return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
}

// The main application's own store on the helper's database.
struct Database {
    std::shared_ptr<km::ostore::Coordinator> coordinator;
    std::unique_ptr<km::ostore::Context> context;

    QString open(const QString &path, const QString &modelDir)
    {
        QString error;
        auto versions = std::make_shared<km::ostore::ModelVersionSet>(km::ostore::ModelVersionSet::load(modelDir, &error));
        if (!error.isEmpty() || !versions->current())
            return QStringLiteral("model: ") + error;
        coordinator = std::make_shared<km::ostore::Coordinator>(versions->current());
        km::ostore::StoreOptions options;
        options.versions = versions;
        km::Error e;
        if (!coordinator->addSqliteStore(path, options, &e))
            return e.toString();
        context = std::make_unique<km::ostore::Context>(coordinator);
        return {};
    }

    // Writes the rows and answers the change dictionary of the save, or an error text.
    QString write(const QString &entity, int inserts, const QStringList &updates, const QStringList &deletes,
                  QVariantMap *changes)
    {
        if (!context)
            return QStringLiteral("no database");
        km::ostore::ObjectList inserted;
        for (int i = 0; i < inserts; ++i) {
            auto o = context->insert(entity);
            if (!o)
                return QStringLiteral("no entity ") + entity;
            inserted << o;
        }
        const auto existing = [&](const QString &uri) {
            return context->existingObject(coordinator->objectIDForURIString(uri));
        };
        for (const QString &uri : updates)
            if (auto o = existing(uri))
                o->setValue(u"title", QStringLiteral("changed by the main application"));
        QStringList deleted;
        for (const QString &uri : deletes) {
            if (auto o = existing(uri)) {
                context->deleteObject(o.get());
                deleted << uri;
            }
        }
        km::Error e;
        if (!context->save(&e))
            return e.toString();
        QStringList insertedURIs;
        for (const auto &o : inserted)
            insertedURIs << o->objectID().uriString();
        const QStringList lists[] = {insertedURIs, updates, deleted};
        const char *keys[] = {"inserted", "updated", "deleted"};
        for (int i = 0; i < 3; ++i)
            if (!lists[i].isEmpty())
                changes->insert(QString::fromLatin1(keys[i]), lists[i]);
        changes->insert(QStringLiteral("bundleID"), QStringLiteral("com.larvickworks.almander"));
        return {};
    }
};

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool takeName = !args.contains(QStringLiteral("--no-name"));
    const bool hello = args.contains(QStringLiteral("--hello"));
    int lifetime = 120;
    QString databaseFile, modelDir;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--database"))
            databaseFile = args[i + 1];
        else if (args[i] == QStringLiteral("--model"))
            modelDir = args[i + 1];
        if (args[i] == QStringLiteral("--record"))
            g_recordFile = args[i + 1];
        else if (args[i] == QStringLiteral("--suite"))
            g_suiteFile = args[i + 1];
        else if (args[i] == QStringLiteral("--lifetime"))
            lifetime = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--started")) {
            QFile started(args[i + 1]);
            if (started.open(QIODevice::Append))
                started.write("started\n");
        }
    }
    QTimer::singleShot(lifetime * 1000, &app, &QCoreApplication::quit);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("NO-BUS"));
        return 2;
    }

    ExportedObject mainObject([](const QDBusMessage &) { return true; });
    auto record = [](const QString &interface, const QString &member) {
        return [interface, member](const QVariantList &arguments) {
            QJsonObject entry;
            entry.insert(QStringLiteral("interface"), interface);
            entry.insert(QStringLiteral("member"), member);
            QJsonArray list;
            for (const QVariant &a : arguments)
                list.append(QJsonValue::fromVariant(a));
            entry.insert(QStringLiteral("args"), list);
            if (!g_suiteFile.isEmpty() && member == QLatin1String(km::ipc::member::RefreshWithKey)) {
                QFile suite(g_suiteFile);
                entry.insert(QStringLiteral("suite"),
                             suite.open(QIODevice::ReadOnly) ? QString::fromUtf8(suite.readAll()) : QString());
            }
            g_received.append(entry);
            if (!g_recordFile.isEmpty()) {
                QFile f(g_recordFile);
                if (f.open(QIODevice::Append))
                    f.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
            }
            return QVariantList();
        };
    };
    const struct { QString interface; const char *member; const char *signature; } members[] = {
        {basicInterface(), member::ProcessWithChangeDictionary, "a{sv}"},
        {basicInterface(), member::DatabaseWillClose, ""},
        {basicInterface(), member::DatabaseRefreshed, ""},
        {basicInterface(), member::DelayNextEKReminderCacheUpdate, ""},
        {basicInterface(), member::SetSuspendEKCacheUpdates, "b"},
        {basicInterface(), member::StartEKReminderCacheUpdate, ""},
        {basicInterface(), member::RefreshWithKey, "s"},
        {basicInterface(), member::RefreshWeather, ""},
        {basicInterface(), member::EKSettingsChanged, ""},
        {basicInterface(), member::EKReminderSettingsChanged, ""},
        {basicInterface(), member::SyncStartedNotification, "s"},
        {basicInterface(), member::SyncEndedNotification, ""},
        {mainInterface(), member::CheckForUpdate, ""},
        {mainInterface(), member::OpenWithAlmanderIDString, "s"},
        {mainInterface(), member::OpenSyncAccountLoginWithSyncObjectURI, "s"},
    };
    for (const auto &m : members) {
        const QString name = QString::fromLatin1(m.member);
        mainObject.addMethod(m.interface, name, QString::fromLatin1(m.signature), {}, record(m.interface, name));
    }
    mainObject.addMethod(basicInterface(), QString::fromLatin1(member::GetVersionInfo), {}, QStringLiteral("s"),
                         [](const QVariantList &) { return QVariantList{QStringLiteral("stand-in")}; });

    const QString controlInterface = QStringLiteral("org.kmtest.StandIn");
    ExportedObject control([](const QDBusMessage &) { return true; });
    control.addMethod(controlInterface, QStringLiteral("Received"), {}, QStringLiteral("s"), [](const QVariantList &) {
        return QVariantList{QString::fromUtf8(QJsonDocument(g_received).toJson(QJsonDocument::Compact))};
    });
    control.addMethod(controlInterface, QStringLiteral("CallHelper"), QStringLiteral("ssav"), QStringLiteral("s"),
                      [bus](const QVariantList &a) {
                          return QVariantList{callHelper(bus, a.value(0).toString(), a.value(1).toString(), a.value(2).toList())};
                      });
    control.addMethod(controlInterface, QStringLiteral("EmitSignal"), QStringLiteral("ss"), {}, [bus](const QVariantList &a) {
        QDBusConnection(bus).send(QDBusMessage::createSignal(mainObjectPath(), a.value(0).toString(), a.value(1).toString()));
        return QVariantList();
    });
    control.addMethod(controlInterface, QStringLiteral("ReleaseName"), {}, QStringLiteral("b"), [bus](const QVariantList &) {
        releaseName(bus, mainServiceName());
        return QVariantList{nameOwner(bus, mainServiceName()) != bus.baseService()};
    });
    control.addMethod(controlInterface, QStringLiteral("TakeName"), {}, QStringLiteral("b"),
                      [bus](const QVariantList &) { return QVariantList{requestName(bus, mainServiceName())}; });
    Database database;
    control.addMethod(controlInterface, QStringLiteral("WriteAndSend"), QStringLiteral("siasas"), QStringLiteral("s"),
                      [bus, &database](const QVariantList &a) {
                          QVariantMap changes;
                          QString error = database.write(a.value(0).toString(), a.value(1).toInt(), a.value(2).toStringList(),
                                                         a.value(3).toStringList(), &changes);
                          if (error.isEmpty()) {
                              const QJsonObject reply = QJsonDocument::fromJson(
                                  callHelper(bus, basicInterface(), QString::fromLatin1(member::ProcessWithChangeDictionary), {changes})
                                      .toUtf8()).object();
                              error = reply.value(QStringLiteral("error")).toString();
                          }
                          QJsonObject out;
                          out.insert(QStringLiteral("error"), error);
                          out.insert(QStringLiteral("changes"), QJsonObject::fromVariantMap(changes));
                          return QVariantList{QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact))};
                      });
    // A distributed notice of the main application: signal <member> on its Main interface with
    // the user info {"key": <key>}.
    control.addMethod(controlInterface, QStringLiteral("EmitSignalWithKey"), QStringLiteral("ss"), QStringLiteral("b"),
                      [bus](const QVariantList &a) {
                          QDBusMessage signal = QDBusMessage::createSignal(mainObjectPath(), mainInterface(),
                                                                           a.value(0).toString());
                          signal << QVariantMap{{QStringLiteral("key"), a.value(1).toString()}};
                          return QVariantList{QDBusConnection(bus).send(signal)};
                      });
    control.addMethod(controlInterface, QStringLiteral("Quit"), {}, {}, [&app](const QVariantList &) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return QVariantList();
    });

    if (!registerExportedObject(bus, mainObjectPath(), &mainObject) || !registerExportedObject(bus, QStringLiteral("/standin"), &control)) {
        say(QStringLiteral("NO-EXPORT"));
        return 2;
    }
    if (!databaseFile.isEmpty()) {
        if (const QString error = database.open(databaseFile, modelDir); !error.isEmpty()) {
            say(QStringLiteral("NO-DATABASE ") + error);
            return 2;
        }
    }
    if (takeName && !requestName(bus, mainServiceName())) {
        say(QStringLiteral("NAME-TAKEN"));
        return 3;
    }
    say(QStringLiteral("READY ") + bus.baseService());
    if (hello)
        say(QStringLiteral("HELLO ") + callHelper(bus, basicInterface(), QString::fromLatin1(member::GetVersionInfo), {}));
    return app.exec();
}
