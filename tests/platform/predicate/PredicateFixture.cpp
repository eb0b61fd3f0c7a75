/*
 * Sets up a small in-memory SQLite database and runs predicates against it in two ways, so that
 * tests can compare the results. fetchSql translates a predicate with the help of entity, property
 * and objectKey, then runs the SQL; fetchMemory evaluates the predicate on row objects whose keys
 * are read through value. Both return Item keys in ascending order. References made by ref carry a
 * pointer to their fixture and read their values back through it, so they must not be used after
 * it is gone. The entity ids in the inserted rows, in entity and in the checks for 2 have to
 * agree.
 */
#include "PredicateFixture.h"

#include "platform/base/Date.h"
#include "platform/predicate/SqlFunctions.h"

#include <QAtomicInt>
#include <gtest/gtest.h>

namespace km::pred::test {

namespace {

// SpecialItem rows live in the Item table and share its keys, so code that asks which row is meant
// compares roots, not entity names.
QString rootOf(const QString &entity) { return entity == QLatin1String("SpecialItem") ? QStringLiteral("Item") : entity; }

// Tells the predicate code how to identify TestRef values and read their keys. It holds no state;
// everything comes from the reference passed in.
class TestRefAdapter : public ObjectAdapter {
public:
    QString identity(const QVariant &v) const override
    {
        const auto r = v.value<TestRef>();
        if (r.pk <= 0)
            return QStringLiteral("unsaved:%1").arg(r.unsavedId);
        return QStringLiteral("test://%1/%2").arg(rootOf(r.entity)).arg(r.pk);
    }
    QUrl uriRepresentation(const QVariant &v) const override { return QUrl(identity(v)); }
    // The adapter is registered for the TestRef type alone, so there is no other kind of value to
    // sort out.
    bool isManagedObject(const QVariant &) const override { return true; }
    QString entityName(const QVariant &v) const override { return v.value<TestRef>().entity; }
    QVariant valueForKey(const QVariant &v, const QString &key) const override
    {
        const auto r = v.value<TestRef>();
        // An unsaved reference has no row to read, so each key gives an invalid value.
        if (!r.fixture || r.pk <= 0)
            return QVariant();
        return r.fixture->value(r.entity, r.pk, key);
    }
};

// Presents one Item row to Predicate::evaluate. Values aren't cached: each key that is read runs a
// query, and SELF gives a reference to the row. The fixture is borrowed and has to outlive the
// object.
class RowObject : public KeyValueObject {
public:
    RowObject(const Fixture *f, QString entity, qint64 pk) : m_f(f), m_entity(std::move(entity)), m_pk(pk) {}
    QVariant valueForKey(const QString &key) const override { return m_f->value(m_entity, m_pk, key); }
    QVariant selfValue() const override { return m_f->ref(m_entity, m_pk); }

private:
    const Fixture *m_f;
    QString m_entity;
    qint64 m_pk;
};

} // namespace

Fixture::Fixture()
{
    // The adapter registry is shared by the whole process while tests create many fixtures. The
    // static initializer runs once, so later fixtures don't register again.
    static const bool registered = [] {
        registerObjectAdapter(QMetaType::fromType<TestRef>(), std::make_shared<TestRefAdapter>());
        return true;
    }();
    Q_UNUSED(registered);
    EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
    // SQLite keeps custom functions per connection, so each fixture's new database needs them
    // before translated SQL can run on it.
    EXPECT_EQ(registerSqlFunctions(m_db), SQLITE_OK);
    // The declared column types matter: SQLite converts stored values by them, and property()
    // reports matching affinities. There are no foreign key constraints, so links may be inserted
    // in any order.
    exec("CREATE TABLE Item(_pk INTEGER PRIMARY KEY, _ent INTEGER, title TEXT, count INTEGER, score REAL, due REAL,"
         " flag INTEGER, folder INTEGER);"
         "CREATE TABLE Folder(_pk INTEGER PRIMARY KEY, _ent INTEGER, title TEXT);"
         "CREATE TABLE Tag(_pk INTEGER PRIMARY KEY, _ent INTEGER, title TEXT);"
         "CREATE TABLE Note(_pk INTEGER PRIMARY KEY, _ent INTEGER, body TEXT, item INTEGER);"
         "CREATE TABLE J_Item_tags(a INTEGER, b INTEGER);"
         "INSERT INTO Folder VALUES (1, 3, 'Work'), (2, 3, 'Home'), (3, 3, 'Empty');");
    const double d = kDay0;
    // Columns follow the CREATE TABLE order. Rows 1, 2, 4 and 5 are due on day 0, +1, +2 and -1;
    // the rest have no date. Row 6 is the only SpecialItem, and its title needs the explicit
    // length 3 to keep the NUL in the middle. Row 5 holds quotes and SQL text, row 7 the wildcard
    // characters of LIKE. No item is in folder 3.
    const QList<QVariantList> items = {
        {1, 1, QStringLiteral("Alpha"), 1, 1.5, d, 1, 1},
        {2, 1, QStringLiteral("alpha beta"), 2, 2.5, d + 86400, 0, 2},
        {3, 1, QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 caf\u00e9"), 3, QVariant(), QVariant(), QVariant(), QVariant()},
        {4, 1, QVariant(), QVariant(), 4.0, d + 2 * 86400, 1, 1},
        {5, 1, QStringLiteral("Robert'); DROP TABLE Item;--"), 5, 0.5, d - 86400, 0, 2},
        {6, 2, QString::fromUtf16(u"a\0b", 3), 6, QVariant(), QVariant(), QVariant(), 2},
        {7, 1, QStringLiteral("x%_*?\\"), 7, QVariant(), QVariant(), QVariant(), QVariant()},
    };
    // Values are bound and not pasted into the statement, so quotes and embedded NULs arrive in
    // the table as they are.
    for (const QVariantList &row : items)
        query(QStringLiteral("INSERT INTO Item VALUES (?, ?, ?, ?, ?, ?, ?, ?)"), row);
    const QList<QVariantList> tags = {{1, 4, QStringLiteral("red")},
                                      {2, 4, QStringLiteral("blue")},
                                      {3, 4, QStringLiteral("green")},
                                      {4, 4, QString::fromUtf16(u"NUL\0tag", 7)}};
    for (const QVariantList &row : tags)
        query(QStringLiteral("INSERT INTO Tag VALUES (?, ?, ?)"), row);
    // Item 1 has two tags and items 3 and 7 have none, which gives ANY and ALL both several values
    // and an empty set to work on. Item 5 gets the tag with the NUL in its title.
    exec("INSERT INTO J_Item_tags VALUES (1, 1), (1, 2), (2, 1), (4, 2), (4, 3), (5, 4), (6, 3);");
    // Item 1 has two notes, items 2 and 5 one each, the others none. Urgent and URGENT differ only
    // in case.
    const QList<QVariantList> notes = {{1, 5, QStringLiteral("Urgent call"), 1},
                                       {2, 5, QStringLiteral("later"), 1},
                                       {3, 5, QStringLiteral("URGENT"), 2},
                                       {4, 5, QStringLiteral("'; DELETE FROM Note; --"), 5}};
    for (const QVariantList &row : notes)
        query(QStringLiteral("INSERT INTO Note VALUES (?, ?, ?, ?)"), row);
}

// sqlite3_close refuses to close while statements are open. It works here because query finalizes
// its statement before it returns.
Fixture::~Fixture() { sqlite3_close(m_db); }

// Adds rows whose values don't fit the declared column types. It is kept out of the constructor,
// so that only tests which call it see items 8 to 11 and tags 5 and 6.
void Fixture::addMistypedItems() const
{
    // The second array is empty but not null, just as QString("") below is an empty string and not
    // a null one.
    const QVariant blob(QByteArray("\x01", 1)), emptyBlob(QByteArray(""));
    const QList<QVariantList> items = {
        // A number in a text column is stored as its text; text that is no number stays text.
        {8, 1, 42, QStringLiteral("abc"), QStringLiteral("soon"), QStringLiteral("x"), QStringLiteral("yes"), 1},
        {9, 1, blob, blob, emptyBlob, blob, QString(""), 2},
        {10, 1, QString(""), 2.5, QStringLiteral(""), emptyBlob, blob, QVariant()},
        {11, 2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    for (const QVariantList &row : items)
        query(QStringLiteral("INSERT INTO Item VALUES (?, ?, ?, ?, ?, ?, ?, ?)"), row);
    exec("INSERT INTO J_Item_tags VALUES (8, 1), (9, 2);");
    // The number 7 goes into a TEXT column and is stored as '7', while the blob in the next row
    // stays a blob.
    query(QStringLiteral("INSERT INTO Tag VALUES (?, ?, ?)"), {5, 4, 7});
    query(QStringLiteral("INSERT INTO Tag VALUES (?, ?, ?)"), {6, 4, blob});
    exec("INSERT INTO J_Item_tags VALUES (10, 5), (11, 6);");
}

void Fixture::exec(const char *sql) const
{
    char *err = nullptr;
    // Runs each statement in the string, which the table setup relies on; query handles just one
    // statement per call.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    // SQLite allocates the message, so it has to be released with sqlite3_free, which accepts null
    // when there was no error.
    sqlite3_free(err);
}

QList<QVariantList> Fixture::query(const QString &sql, const QVariantList &binds) const
{
    QList<QVariantList> rows;
    sqlite3_stmt *st = nullptr;
    const QByteArray u = sql.toUtf8();
    // The length is given in bytes of UTF-8, not in QString characters. When preparing fails,
    // SQLite leaves st null, so the early return has nothing to finalize.
    if (sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "prepare failed: " << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
        return rows;
    }
    EXPECT_EQ(bindSqlValues(st, binds), SQLITE_OK);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            row << sqlColumnToVariant(st, i);
        rows << row;
    }
    // The loop ends on SQLITE_DONE or on an error. An error fails the test, but the rows read so
    // far are still returned. The message has to be read before the statement is finalized.
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(m_db) << " in " << sql.toStdString();
    sqlite3_finalize(st);
    return rows;
}

// For items the entity name comes from the stored _ent and not from the caller: ref("Item", 6)
// gives a SpecialItem. An Item key without a row falls back to Item. Other entities aren't looked
// up, so a reference to a missing folder can be made.
QVariant Fixture::ref(const QString &entity, qint64 pk) const
{
    QString e = entity;
    if (rootOf(entity) == QLatin1String("Item")) {
        const auto rows = query(QStringLiteral("SELECT _ent FROM Item WHERE _pk = ?"), {pk});
        e = !rows.isEmpty() && rows.first().first().toInt() == 2 ? QStringLiteral("SpecialItem") : QStringLiteral("Item");
    }
    return QVariant::fromValue(TestRef{e, pk, this, 0});
}

QVariant Fixture::unsaved(const QString &entity) const
{
    // Static, so the numbers stay distinct across fixtures. fetchAndAddOrdered returns the old
    // value, hence the + 1: the first reference gets 1 and no unsavedId is 0.
    static QAtomicInt counter;
    return QVariant::fromValue(TestRef{entity, 0, this, counter.fetchAndAddOrdered(1) + 1});
}

QVariant Fixture::value(const QString &entityName, qint64 pk, const QString &key) const
{
    const QString root = rootOf(entityName);
    // This key has no column and is worked out from the title: "Alpha" gives "Alpha!", and a
    // missing title gives an invalid value.
    if (root == QLatin1String("Item") && key == QLatin1String("derived")) {
        const QVariant t = value(entityName, pk, QStringLiteral("title"));
        return t.isValid() ? QVariant(t.toString() + QLatin1Char('!')) : QVariant();
    }
    auto prop = property(entityName, key);
    if (!prop)
        return QVariant();
    auto ent = entity(entityName);
    switch (prop->kind) {
    case SqlProperty::Kind::Attribute: {
        // Table and column names come from entity and property, so an unknown key never gets into
        // the SQL text; the pk is bound.
        const auto rows = query(QStringLiteral("SELECT %1 FROM %2 WHERE _pk = ?").arg(prop->column, ent->table), {pk});
        QVariant v = rows.isEmpty() ? QVariant() : rows.first().first();
        // Only numbers become dates. A mistyped row with text or a blob in due keeps its raw
        // value, so predicates get to see the wrong type.
        if (key == QLatin1String("due") && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong))
            v = QVariant::fromValue(km::Date(v.toDouble()));
        return v;
    }
    case SqlProperty::Kind::ToOne: {
        const auto rows = query(QStringLiteral("SELECT %1 FROM %2 WHERE _pk = ?").arg(prop->column, ent->table), {pk});
        // A missing row and a NULL column both mean that there is no related object.
        if (rows.isEmpty() || !rows.first().first().isValid())
            return QVariant();
        return ref(prop->destinationEntity, rows.first().first().toLongLong());
    }
    case SqlProperty::Kind::ToManyForeignKey: {
        // Looks up the rows that point back at this one: items of folder 2 gives 2, 5 and 6, with
        // 6 as a SpecialItem. Without matches the result is an empty list, not an invalid value.
        auto dest = entity(prop->destinationEntity);
        QVariantList out;
        for (const auto &r : query(QStringLiteral("SELECT _pk FROM %1 WHERE %2 = ? ORDER BY _pk").arg(dest->table, prop->foreignKeyColumn), {pk}))
            out << ref(prop->destinationEntity, r.first().toLongLong());
        return out;
    }
    case SqlProperty::Kind::ToManyJoinTable: {
        // Reads only the join table: tags of item 1 gives references to tags 1 and 2.
        QVariantList out;
        for (const auto &r : query(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %1")
                                       .arg(prop->joinDestinationColumn, prop->joinTable, prop->joinSourceColumn),
                                   {pk}))
            out << ref(prop->destinationEntity, r.first().toLongLong());
        return out;
    }
    case SqlProperty::Kind::NotStored:
        return QVariant();
    }
    return QVariant();
}

// Item and SpecialItem name the same table and differ in the last two fields, the entity's own id
// and the ids of its subentities. That is what lets a translation tell their rows apart. Unknown
// names give nullopt.
std::optional<SqlEntity> Fixture::entity(const QString &name) const
{
    if (name == QLatin1String("Item"))
        return SqlEntity{name, QStringLiteral("Item"), QStringLiteral("_pk"), QStringLiteral("_ent"), 1, {2}};
    if (name == QLatin1String("SpecialItem"))
        return SqlEntity{name, QStringLiteral("Item"), QStringLiteral("_pk"), QStringLiteral("_ent"), 2, {}};
    if (name == QLatin1String("Folder"))
        return SqlEntity{name, name, QStringLiteral("_pk"), QStringLiteral("_ent"), 3, {}};
    if (name == QLatin1String("Tag"))
        return SqlEntity{name, name, QStringLiteral("_pk"), QStringLiteral("_ent"), 4, {}};
    if (name == QLatin1String("Note"))
        return SqlEntity{name, name, QStringLiteral("_pk"), QStringLiteral("_ent"), 5, {}};
    return std::nullopt;
}

std::optional<SqlProperty> Fixture::property(const QString &entityName, const QString &key) const
{
    using K = SqlProperty::Kind;
    // Affinities are filled in only when m_affinitiesKnown is set, so a test can translate with
    // and without that knowledge. With it, count is Numeric and title is Text.
    auto attr = [this](const QString &c) {
        SqlProperty p;
        p.kind = K::Attribute;
        p.column = c;
        // As the tables declare them.
        if (m_affinitiesKnown)
            p.affinity = QStringList{"count", "score", "due", "flag"}.contains(c) ? SqlProperty::Affinity::Numeric
                                                                                 : SqlProperty::Affinity::Text;
        return p;
    };
    const QString root = rootOf(entityName);
    // Going by the root gives SpecialItem the same properties as Item.
    if (root == QLatin1String("Item")) {
        if (QStringList{"title", "count", "score", "due", "flag"}.contains(key))
            return attr(key);
        // No column is named here; value() computes this key before it asks for the property.
        if (key == QLatin1String("derived"))
            return SqlProperty{};
        if (key == QLatin1String("folder")) {
            SqlProperty p;
            p.kind = K::ToOne;
            p.column = key;
            p.destinationEntity = QStringLiteral("Folder");
            return p;
        }
        // Column a of the join table holds the item and b the tag, in the order the constructor
        // inserts them.
        if (key == QLatin1String("tags")) {
            SqlProperty p;
            p.kind = K::ToManyJoinTable;
            p.destinationEntity = QStringLiteral("Tag");
            p.joinTable = QStringLiteral("J_Item_tags");
            p.joinSourceColumn = QStringLiteral("a");
            p.joinDestinationColumn = QStringLiteral("b");
            return p;
        }
        // The other side of the item key on Note: the link is stored in the note's row.
        if (key == QLatin1String("notes")) {
            SqlProperty p;
            p.kind = K::ToManyForeignKey;
            p.destinationEntity = QStringLiteral("Note");
            p.foreignKeyColumn = QStringLiteral("item");
            return p;
        }
    } else if (root == QLatin1String("Folder")) {
        if (key == QLatin1String("title"))
            return attr(key);
        if (key == QLatin1String("items")) {
            SqlProperty p;
            p.kind = K::ToManyForeignKey;
            p.destinationEntity = QStringLiteral("Item");
            p.foreignKeyColumn = QStringLiteral("folder");
            return p;
        }
    } else if (root == QLatin1String("Tag")) {
        if (key == QLatin1String("title"))
            return attr(key);
    } else if (root == QLatin1String("Note")) {
        if (key == QLatin1String("body"))
            return attr(key);
        if (key == QLatin1String("item")) {
            SqlProperty p;
            p.kind = K::ToOne;
            p.column = key;
            p.destinationEntity = QStringLiteral("Item");
            return p;
        }
    }
    return std::nullopt;
}

// Has three outcomes. A value that isn't a TestRef gives the default ObjectKey. A reference that
// can't be a row of the entity gives NoMatch: unsaved, or of another root. Anything else gives its
// pk.
ObjectKey Fixture::objectKey(const QVariant &value, const QString &entityName) const
{
    if (value.typeId() != qMetaTypeId<TestRef>())
        return {};
    const auto r = value.value<TestRef>();
    if (r.pk <= 0 || rootOf(r.entity) != rootOf(entityName))
        return {ObjectKey::Kind::NoMatch, 0};
    // The check goes one way only: a plain Item is never a SpecialItem, but a SpecialItem
    // reference does count as an Item, so row 6 gives key 6 there.
    if (entityName == QLatin1String("SpecialItem") && r.entity != entityName)
        return {ObjectKey::Kind::NoMatch, 0};
    return {ObjectKey::Kind::Key, r.pk};
}

// The pointer arguments may be null. exact is written in either case, error only when the
// translation fails and sqlText only when it succeeds. A failed translation returns an empty list,
// so callers need error to tell it from a query without matches.
QList<qint64> Fixture::fetchSql(const Predicate &p, bool includesSubentities, QString *sqlText, QString *error, bool *exact) const
{
    const SqlTranslation t = translateToSql(p, QStringLiteral("Item"), *this, includesSubentities);
    if (exact)
        *exact = t.exact;
    if (!t.ok()) {
        if (error)
            *error = t.error.toString();
        return {};
    }
    const QString sql = QStringLiteral("SELECT t0._pk FROM %1 WHERE %2 ORDER BY t0._pk").arg(t.from, t.where);
    if (sqlText)
        *sqlText = sql;
    QList<qint64> out;
    for (const auto &row : query(sql, t.binds)) {
        const qint64 pk = row.first().toLongLong();
        // When the SQL alone doesn't decide, the residual predicate is evaluated on each row that
        // came back. This step can only drop rows, so the SQL has to let through each row that
        // might match.
        if (!t.exact) {
            const auto ent = query(QStringLiteral("SELECT _ent FROM Item WHERE _pk = ?"), {pk});
            RowObject obj(this, ent.first().first().toInt() == 2 ? QStringLiteral("SpecialItem") : QStringLiteral("Item"), pk);
            if (!t.residual.evaluate(obj))
                continue;
        }
        out << pk;
    }
    return out;
}

// Evaluates the predicate on each Item row without translating it. Sorting by _pk gives the same
// order as fetchSql, so the two lists can be compared directly.
QList<qint64> Fixture::fetchMemory(const Predicate &p, bool includesSubentities) const
{
    QList<qint64> out;
    for (const auto &row : query(QStringLiteral("SELECT _pk, _ent FROM Item ORDER BY _pk"), {})) {
        const qint64 pk = row[0].toLongLong();
        const bool special = row[1].toInt() == 2;
        // Skipped by hand, since this query reads the whole table; fetchSql passes the same flag
        // to the translation instead.
        if (special && !includesSubentities)
            continue;
        RowObject obj(this, special ? QStringLiteral("SpecialItem") : QStringLiteral("Item"), pk);
        if (p.evaluate(obj))
            out << pk;
    }
    return out;
}

} // namespace km::pred::test
