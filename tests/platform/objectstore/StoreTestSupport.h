// Shared fixture of the object store tests: the test model and a store in the test's container.
#pragma once

#include "platform/objectstore/Context.h"
#include "platform/objectstore/Coordinator.h"
#include "platform/objectstore/Model.h"
#include "platform/objectstore/StoreError.h"
#include "platform/objectstore/ValueTransformer.h"
#include "support/TestContainer.h"

#include "BuildConfig.h"

#include <QDir>
#include <sqlite3.h>

// Readable QString / QStringList in test failure output.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// QStringList is a QList<QString> in the global namespace, so this overload has to stay outside
// km::ostore::test for GoogleTest to find it by argument-dependent lookup.
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']'; }

namespace km::ostore::test {

inline QString dataDir()
{
    return QStringLiteral(ALMANDER_SOURCE_DIR "/tests/platform/objectstore/data");
}

// The model is parsed on the first call and shared by later callers in the process. A load failure
// ends the run through qFatal, so the result is never null.
inline std::shared_ptr<const Model> testModel()
{
    static std::shared_ptr<const Model> m = [] {
        QString err;
        auto model = Model::fromFile(dataDir() + QStringLiteral("/TestModel.json"), &err);
        if (!model)
            qFatal("test model: %s", qPrintable(err));
        return model;
    }();
    return m;
}

// Stores priority codes as ASCII; refuses the text "FAIL" (lets tests make a write fail mid-save).
class TestPriorityTransformer : public ValueTransformer {
public:
    std::optional<QByteArray> transform(const QVariant &v) const override
    {
        // The value goes through its text form, so the number 3 is stored as the byte "3" and
        // comes back from reverseTransform as the string "3", not as a number.
        const QString s = v.toString();
        if (s == QLatin1String("FAIL"))
            return std::nullopt;
        return s.toLatin1();
    }
    QVariant reverseTransform(const QByteArray &b, const QStringList &) const override { return QString::fromLatin1(b); }
};

class StoreTest : public km::test::ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        // The registry is reached through static calls and outlives the fixture object, which is
        // why TearDown has to reset it before the next test.
        ValueTransformerRegistry::set(QStringLiteral("TestPriorityTransformer"), std::make_shared<TestPriorityTransformer>());
        path = containerPath(QStringLiteral("store.sqlite"));
    }
    void TearDown() override
    {
        ValueTransformerRegistry::reset();
        EntityClassRegistry::reset();
        ContainerTest::TearDown();
    }

    // Calling this twice in one test gives two coordinators over the same file, which is how a
    // store is reopened. A failed open is only an EXPECT, so the coordinator is returned even
    // then.
    std::shared_ptr<Coordinator> open(std::shared_ptr<const Model> model = testModel(), StoreOptions options = {})
    {
        auto c = std::make_shared<Coordinator>(model);
        km::Error err;
        EXPECT_TRUE(c->addSqliteStore(path, options, &err)) << qPrintable(err.toString());
        return c;
    }

    // Raw read of one integer, independent of the store's own code.
    qint64 rawInt(const QString &sql)
    {
        sqlite3 *db = nullptr;
        // The result stays -1 when the file cannot be opened, the SQL does not compile or there is
        // no row. A NULL column reads as 0.
        qint64 v = -1;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                v = sqlite3_column_int64(s, 0);
            // Finalizing has to come before sqlite3_close, which refuses to close a connection
            // that still has statements. A null statement is accepted here.
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return v;
    }
    QString rawText(const QString &sql)
    {
        sqlite3 *db = nullptr;
        // Stays a null string on failure or when no row is found, and a NULL column gives the
        // same.
        QString v;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
                v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return v;
    }

    QString path;
};

inline QStringList titles(const ObjectList &l, const char *key = "title")
{
    QStringList t;
    for (const auto &o : l)
        t.append(o->value(QString::fromLatin1(key)).toString());
    return t;
}

} // namespace km::ostore::test
