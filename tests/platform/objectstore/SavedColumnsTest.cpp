// What a save writes into the columns for each kind of value: values of the attribute's own type and
// values converted to it are stored alike, as the column type and value SQLite reports.
#include "StoreTestSupport.h"

#include "platform/base/Date.h"

#include <gtest/gtest.h>

using namespace km::ostore;
using namespace km::ostore::test;

namespace saved_columns_test {

class ObjectStoreSavedColumns : public StoreTest {};

// Objects go in through a context and the stored cell is read back with plain SQL, so a conversion
// made again on reading cannot hide a wrong column type.
TEST_F(ObjectStoreSavedColumns, EachValueIsStoredAsItsColumnType)
{
    // typeof and quote together tell apart values that look alike once read: 42 given to title
    // must give text:'42', not integer:42, and 3 given to relativeOffset must give real:3.0. A
    // null QString and an invalid QVariant both end as NULL. The sequence 1 << 40 is
    // 1099511627776, whose low 32 bits are all zero, so a cut to 32 bits would store 0.
    const struct {
        const char *entity;
        const char *table;
        const char *key;
        QVariant value;
        const char *stored;   // typeof(column):quote(column)
    } cases[] = {
        {"Event", "Item", "title", QStringLiteral("plain"), "text:'plain'"},
        {"Event", "Item", "title", QStringLiteral("Zürich ☃ 東京"), "text:'Zürich ☃ 東京'"},
        {"Event", "Item", "title", QStringLiteral(""), "text:''"},
        {"Event", "Item", "title", QString(), "null:NULL"},
        {"Event", "Item", "title", QVariant(), "null:NULL"},
        {"Event", "Item", "title", 42, "text:'42'"},
        {"Event", "Item", "startDateInternal", QVariant::fromValue(km::Date(700000000.5)), "real:700000000.5"},
        {"Event", "Item", "startDateInternal", 86400.0, "real:86400.0"},
        {"Event", "Item", "isAllDay", true, "integer:1"},
        {"Event", "Item", "isAllDay", false, "integer:0"},
        {"Event", "Item", "isAllDay", 1, "integer:1"},
        {"Event", "Item", "sequence", qlonglong(1) << 40, "integer:1099511627776"},
        {"Event", "Item", "sequence", 5, "integer:5"},
        {"Event", "Item", "sequence", 2.0, "integer:2"},
        {"Task", "Item", "priority", 7, "integer:7"},
        {"Task", "Item", "priority", qlonglong(9), "integer:9"},
        {"Project", "Item", "projectType", -3, "integer:-3"},
        {"Alarm", "Alarm", "relativeOffset", -90.25, "real:-90.25"},
        {"Alarm", "Alarm", "relativeOffset", 3, "real:3.0"},
        {"Alarm", "Alarm", "ratio", 0.5f, "real:0.5"},
    };
    auto coord = open();
    Context ctx(coord);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.toString().toStdString());
        auto o = ctx.insert(QString::fromLatin1(c.entity));
        o->setValue(QString::fromLatin1(c.key), c.value);
        // Saving inside the loop gives the object its permanent ID before the query below asks for
        // its primary key, and ties a failure to one case.
        ASSERT_TRUE(ctx.save());
        // The two-argument arg() fills both uses of %1 and the %2 in one pass; the second arg()
        // then puts the key in %3.
        EXPECT_EQ(rawText(QStringLiteral("SELECT typeof(%1) || ':' || quote(%1) FROM %2 WHERE _pk = %3")
                              .arg(QLatin1String(c.key), QLatin1String(c.table))
                              .arg(o->objectID().primaryKey())),
                  QString::fromUtf8(c.stored));
    }
}

// Rows of one entity changed in one save, each in its own set of columns (the save keeps a statement
// for each set): every row holds its own new values and keeps the columns it did not change.
TEST_F(ObjectStoreSavedColumns, RowsChangingDifferentColumnsInOneSaveKeepTheirOwnValues)
{
    auto coord = open();
    Context ctx(coord);
    // Five rows share three column sets: title only (a, d), sequence only (b, e) and both (c).
    // Sets with two rows show whether values bound for one row leak into another: d must end as "d
    // new" with sequence 4.
    const struct {
        const char *title;
        qint64 sequence;
        bool newTitle, newSequence;
    } cases[] = {
        {"a", 1, true, false}, {"b", 2, false, true}, {"c", 3, true, true}, {"d", 4, true, false}, {"e", 5, false, true},
    };
    QList<ObjectRef<>> rows;
    for (const auto &c : cases) {
        auto o = ctx.insert(QStringLiteral("Event"));
        o->setValue(u"title", QString::fromLatin1(c.title));
        o->setValue(u"sequence", c.sequence);
        rows << o;
    }
    ASSERT_TRUE(ctx.save());
    // The rows already exist in the store here, so the second save has to update them rather than
    // insert them.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (cases[i].newTitle)
            rows[i]->setValue(u"title", QStringLiteral("%1 new").arg(QLatin1String(cases[i].title)));
        if (cases[i].newSequence)
            rows[i]->setValue(u"sequence", cases[i].sequence * 10);
    }
    ASSERT_TRUE(ctx.save());
    // A context that has never held these objects does the reading; ctx would answer with the
    // values set on it above.
    Context other(coord);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].title);
        const ObjectRef<> read = other.existingObject(rows[i]->objectID());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->value(u"title").toString(),
                  cases[i].newTitle ? QStringLiteral("%1 new").arg(QLatin1String(cases[i].title)) : QString::fromLatin1(cases[i].title));
        EXPECT_EQ(read->value(u"sequence").toLongLong(), cases[i].newSequence ? cases[i].sequence * 10 : cases[i].sequence);
    }
}

} // namespace saved_columns_test
