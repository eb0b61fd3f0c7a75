// A small database of items, folders, tags and notes over raw SQLite, with the schema and key-value
// adapters the predicate layer needs, so SQL and in-memory evaluation can be checked against each other.
#pragma once

#include "platform/predicate/KeyValue.h"
#include "platform/predicate/SqlTranslator.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace km::pred::test {

class Fixture;

// A row reference as a predicate value (pk 0: an unsaved object).
struct TestRef {
    QString entity;
    qint64 pk = 0;
    const Fixture *fixture = nullptr;
    int unsavedId = 0;
};

class Fixture : public SqlSchema {
public:
    static constexpr double kDay0 = 700000000.0;

    Fixture();
    ~Fixture() override;

    sqlite3 *db() const { return m_db; }

    QVariant ref(const QString &entity, qint64 pk) const;
    QVariant unsaved(const QString &entity) const;

    // Items matching through SQL (and the residual in memory when inexact); error text on failure.
    QList<qint64> fetchSql(const Predicate &p, bool includesSubentities = true, QString *sqlText = nullptr,
                           QString *error = nullptr, bool *exact = nullptr) const;
    // Items matching in memory (every Item row, read through the key-value interface).
    QList<qint64> fetchMemory(const Predicate &p, bool includesSubentities = true) const;

    QVariant value(const QString &entity, qint64 pk, const QString &key) const;

    // Whether property() tells the columns' affinities (the translator then leaves out the
    // storage-class tests a constant of the column's own class does not need). On by default.
    void setAffinitiesKnown(bool known) { m_affinitiesKnown = known; }
    // Adds items whose stored values are of other classes than their columns' (text in numeric
    // columns, numbers and blobs in text ones, NULLs): pks 8 to 11.
    void addMistypedItems() const;

    // SqlSchema
    std::optional<SqlEntity> entity(const QString &name) const override;
    std::optional<SqlProperty> property(const QString &entity, const QString &key) const override;
    ObjectKey objectKey(const QVariant &value, const QString &entity) const override;

private:
    void exec(const char *sql) const;
    QList<QVariantList> query(const QString &sql, const QVariantList &binds) const;
    sqlite3 *m_db = nullptr;
    bool m_affinitiesKnown = true;
};

} // namespace km::pred::test

Q_DECLARE_METATYPE(km::pred::test::TestRef)
