/*
 * Checks the conversion between an item editor's plain field values and stored recurrence rules,
 * alarms, tags and notes. Most tests fill a KMDCalendarItemEditorValues, let it generate or read
 * store objects, then ask its comparison methods whether editor and store still agree. The fixture
 * supplies the store, and a new fixture per test means that objects inserted by one test do not
 * reach the counts of another. Pattern comparison and re-aiming on a date change are also tried on
 * values alone or against an in-memory rule.
 */
#include "editors/KMDCalendarItemEditorValues.h"

#include "model/KMCalAlarm.h"
#include "model/KMCalRecurrenceRule.h"
#include "model/KMTag.h"
#include "model/NotesContainer.h"
#include "platform/base/Date.h"
#include "recurrence/KMCalInMemoryRecurrenceRule.h"
#include "store/AlmanderID.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using km::ostore::ManagedObject;
using km::ostore::ObjectRef;

namespace {

class EditorValuesTest : public km::test::StoreTest {
protected:
    // Interval 2 and first weekday 2 are set explicitly so that the tests can recognise these
    // values on the generated rule. The day and month lists stay unset for the caller to fill in.
    static KMDCalendarItemEditorValues repeating(qint64 type)
    {
        KMDCalendarItemEditorValues v;
        v.hasRecurrence = true;
        v.recurrenceType = type;
        v.recurrenceInterval = 2;
        v.recurrenceFirstDayOfTheWeek = 2;
        return v;
    }
    // Counts rules among the context's inserted objects, which lets a test show that a call added
    // none. It casts each object and counts the casts that succeed, so other inserted objects do
    // not disturb the result.
    qsizetype insertedRules()
    {
        qsizetype n = 0;
        for (const auto &o : store()->managedObjectContext()->insertedObjects())
            n += o.as<KMCalRecurrenceRule>() ? 1 : 0;
        return n;
    }
};

// One row of the type table: the editor's input lists first, then what the generated rule must
// hold. In the optional lists std::nullopt means absent, which is distinct from an empty list.
struct RuleCase {
    const char *name;
    qint64 type;
    KMCalNumberList daysOfTheWeek;
    KMCalNumberList daysOfTheMonth;
    KMCalNumberList months;
    QList<KMDEditorNthWeekDay> nth;
    // Expected on the rule.
    KMCalNumberList wantDaysOfTheWeek;
    KMCalNumberList wantDaysOfTheMonth;
    // The week is the last digit, with 9 standing for any negative week. Day 2 in week 1 becomes
    // 21, and day 3 in week -1 becomes 3 * 10 + 9 = 39.
    QList<int> wantNth; // dow * 10 + week, sorted
    // True when the rule must take the editor's first weekday, false when it must keep the value a
    // newly inserted rule has. Of the rows below, only the daily one expects the latter.
    bool wantFdowFromEditor;
};

TEST_F(EditorValuesTest, RuleFromValuesFollowsTheTypeTable)
{
    const QList<RuleCase> cases = {
        {"weekly without days", 1, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, {}, true},
        {"weekly on days", 1, QList<int>{2, 4}, std::nullopt, std::nullopt, {}, QList<int>{2, 4}, std::nullopt, {}, true},
        {"monthly two nth", 2, std::nullopt, std::nullopt, std::nullopt, {{2, 1}, {4, 1}}, std::nullopt, std::nullopt,
         {21, 41}, true},
        {"monthly one nth", 2, std::nullopt, std::nullopt, std::nullopt, {{3, -1}}, std::nullopt, std::nullopt, {39}, true},
        {"monthly days", 2, std::nullopt, QList<int>{1, 15}, std::nullopt, {}, std::nullopt, QList<int>{1, 15}, {}, true},
        {"daily", 0, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt, {}, false},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        KMDCalendarItemEditorValues v = repeating(c.type);
        v.recurrenceDaysOfTheWeek = c.daysOfTheWeek;
        v.recurrenceDaysOfTheMonth = c.daysOfTheMonth;
        v.recurrenceMonthsOfTheYear = c.months;
        v.nthWeekDaysOfTheMonth = c.nth;
        ObjectRef<KMCalRecurrenceRule> rule = v.generateRecurrenceRuleUsingStore(store());
        // The lines below dereference the rule, so a null one ends the whole test, including the
        // remaining rows.
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->recurrenceType(), c.type);
        EXPECT_EQ(rule->interval(), 2);
        EXPECT_EQ(rule->daysOfTheWeek(), c.wantDaysOfTheWeek);
        EXPECT_EQ(rule->daysOfTheMonth(), c.wantDaysOfTheMonth);
        QList<int> nth;
        for (const KMCalNthWeekDayRef &r : rule->nthWeekDaysOfTheMonth())
            nth << r->dow() * 10 + (r->weekNum() < 0 ? 9 : r->weekNum());
        // Sorting makes the check independent of the order in which the rule returns its weekdays;
        // wantNth must therefore be written in ascending order.
        std::sort(nth.begin(), nth.end());
        EXPECT_EQ(nth, c.wantNth);
        // An untouched rule provides the default first weekday, so the daily row does not
        // hard-code it.
        const ObjectRef<KMCalRecurrenceRule> fresh =
            store()->managedObjectContext()->insertAs<KMCalRecurrenceRule>(u"KMCalRecurrenceRule"_s);
        EXPECT_EQ(rule->fdow(), c.wantFdowFromEditor ? 2 : fresh->fdow());
        // Read back, the values describe the same pattern.
        KMDCalendarItemEditorValues back;
        back.hasRecurrence = true;
        back.setupRecurrenceFieldsUsingRecurrenceRule(*rule);
        EXPECT_TRUE(back.recurrenceHasSamePatternAsRule(rule.get()));
        // In the daily row the editor still holds first weekday 2 while the rule has the default,
        // and the two must match all the same.
        EXPECT_TRUE(v.recurrenceHasSamePatternAsRule(rule.get()));
    }
}

// A refused conversion must return null and also leave no half-made rule in the context. Type 7
// stands for a type the conversion does not accept, and applying it directly to a rule has to
// report failure too.
TEST_F(EditorValuesTest, NoRuleWithoutRecurrenceOrForAnUnknownType)
{
    KMDCalendarItemEditorValues none;
    EXPECT_FALSE(none.generateRecurrenceRuleUsingStore(store()));
    KMDCalendarItemEditorValues bad = repeating(7);
    EXPECT_FALSE(bad.generateRecurrenceRuleUsingStore(store()));
    EXPECT_EQ(insertedRules(), 0);
    KMCalInMemoryRecurrenceRule scratch;
    EXPECT_FALSE(bad.applyRecurrenceToRule(scratch, scratch, "test"));
}

TEST_F(EditorValuesTest, SamePatternComparesEveryField)
{
    KMDCalendarItemEditorValues v = repeating(2);
    v.nthWeekDaysOfTheMonth = {{2, 1}, {4, 1}};
    KMCalInMemoryRecurrenceRule rule;
    ASSERT_TRUE(v.applyRecurrenceToRule(rule, rule, "test"));
    EXPECT_TRUE(v.recurrenceHasSamePatternAsRule(&rule));

    KMDCalendarItemEditorValues noRecurrence;
    EXPECT_TRUE(noRecurrence.recurrenceHasSamePatternAsRule(nullptr));
    EXPECT_FALSE(noRecurrence.recurrenceHasSamePatternAsRule(&rule));
    EXPECT_FALSE(v.recurrenceHasSamePatternAsRule(nullptr));

    // Copies the matching values, alters one field and returns true if the rule no longer matches.
    // Working on a copy keeps v intact, so each check below depends on its own change alone.
    auto changed = [&](auto change) {
        KMDCalendarItemEditorValues c = v;
        change(c);
        return !c.recurrenceHasSamePatternAsRule(&rule);
    };
    EXPECT_TRUE(changed([](auto &c) { c.recurrenceInterval = 3; }));
    EXPECT_TRUE(changed([](auto &c) { c.recurrenceType = 3; }));
    EXPECT_TRUE(changed([](auto &c) { c.recurrenceFirstDayOfTheWeek = 1; }));
    EXPECT_TRUE(changed([](auto &c) { c.nthWeekDaysOfTheMonth = {{2, 1}, {5, 1}}; }));
    EXPECT_TRUE(changed([](auto &c) { c.nthWeekDaysOfTheMonth = {{2, 1}}; }));
    // An empty list is not an absent one.
    EXPECT_TRUE(changed([](auto &c) { c.recurrenceDaysOfTheMonth = QList<int>{}; }));
    // The same weekdays in another order are still the same pattern, hence the only EXPECT_FALSE
    // in this group.
    EXPECT_FALSE(changed([](auto &c) { c.nthWeekDaysOfTheMonth = {{4, 1}, {2, 1}}; }));
}

// The new date is the first argument and the old one the second. 2 March 2026 is a Monday, weekday
// 2 here, so moving a stored item one day later must turn {2} into {3}. A shift of one hour within
// the day, or a new item, leaves the list alone.
TEST_F(EditorValuesTest, ReAimingOnlyForAStoredItemMovedToAnotherDay)
{
    const QDateTime monday(QDate(2026, 3, 2), QTime(9, 0));
    KMDCalendarItemEditorValues v = repeating(1);
    v.recurrenceInterval = 1;
    v.recurrenceDaysOfTheWeek = QList<int>{2};

    KMDCalendarItemEditorValues sameDay = v;
    sameDay.updateRecurrenceToMatchNewDate(monday.addSecs(3600), monday);
    EXPECT_EQ(sameDay.recurrenceDaysOfTheWeek, QList<int>{2});

    KMDCalendarItemEditorValues fresh = v;
    fresh.isNewItem = true;
    fresh.updateRecurrenceToMatchNewDate(monday.addDays(1), monday);
    EXPECT_EQ(fresh.recurrenceDaysOfTheWeek, QList<int>{2});

    KMDCalendarItemEditorValues moved = v;
    // Taken just before the call, so that the later comparison shows re-aiming works without
    // inserting a rule into the store's context.
    const qsizetype before = insertedRules();
    moved.updateRecurrenceToMatchNewDate(monday.addDays(1), monday);
    EXPECT_EQ(moved.recurrenceDaysOfTheWeek, QList<int>{3});
    EXPECT_EQ(insertedRules(), before);
}

TEST_F(EditorValuesTest, AlarmsAreMadeAndComparedOneToOne)
{
    const QDateTime at(QDate(2026, 3, 2), QTime(8, 0), QTimeZone::utc());
    auto relative = [](double s) { return QVariantMap{{u"relativeTrigger"_s, s}}; };
    auto absolute = [](const QDateTime &d) { return QVariantMap{{u"absoluteTriggerDate"_s, d}}; };
    struct Case {
        const char *name;
        QVariantList item;
        QVariantList editor;
        bool same;
    };
    const QList<Case> cases = {
        {"relative vs absolute", {relative(-900)}, {absolute(at)}, false},
        {"twice the same vs two", {relative(-900), relative(-900)}, {relative(-900), relative(-600)}, false},
        {"counts differ", {relative(-900)}, {relative(-900), relative(-900)}, false},
        {"same in another order", {absolute(at), relative(-900)}, {relative(-900), absolute(at)}, true},
        {"none", {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KMDCalendarItemEditorValues made;
        made.alarms = c.item;
        const QList<ObjectRef<>> stored = made.generateAlarmsUsingStore(store());
        ASSERT_EQ(stored.size(), c.item.size());
        // These are raw pointers taken from the refs in stored, which stays in scope until both
        // comparisons are done.
        QList<ManagedObject *> itemAlarms;
        for (const ObjectRef<> &a : stored)
            itemAlarms << a.get();
        EXPECT_TRUE(made.alarmsAreSameAsCalendarItemAlarms(itemAlarms));
        KMDCalendarItemEditorValues editor;
        editor.alarms = c.editor;
        EXPECT_EQ(editor.alarmsAreSameAsCalendarItemAlarms(itemAlarms), c.same);
    }
    KMDCalendarItemEditorValues one;
    one.alarms = {absolute(at)};
    const auto stored = one.generateAlarmsUsingStore(store());
    const auto *alarm = stored.first().as<KMCalAlarm>().get();
    ASSERT_TRUE(alarm->absoluteTriggerDate());
    EXPECT_EQ(alarm->absoluteTriggerDate()->seconds(), km::Date::fromQDateTime(at).seconds());
}

TEST_F(EditorValuesTest, TagsResolveByIdentifierOrNameAndATypedTagNeverMatches)
{
    KMTag *work = KMTag::tagNamed(u"Work"_s, true, store());
    ASSERT_TRUE(work);
    ASSERT_TRUE(store()->saveChanges().isNull());
    const QString workID = AlmanderID::AlmanderIDFromObject(work).stringValue();

    KMDCalendarItemEditorValues v;
    // Four entries give two tags: the identifier finds Work, the lower-case title adds no second
    // entry for it, Home comes back under its title, and the unknown identifier is dropped.
    // Results follow the order of the entries.
    v.tags = {QVariantMap{{u"almanderID"_s, workID}}, QVariantMap{{u"title"_s, u"work"_s}},
              QVariantMap{{u"title"_s, u"Home"_s}}, QVariantMap{{u"almanderID"_s, u"x-gone"_s}}};
    const QList<KMTag *> resolved = v.tagSetFetchUsingStore(store());
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved[0], work);
    EXPECT_EQ(resolved[1]->value(u"title").toString(), u"Home"_s);

    KMDCalendarItemEditorValues byID;
    byID.tags = {QVariantMap{{u"almanderID"_s, workID}}};
    EXPECT_TRUE(byID.tagsAreSameAsCalendarItemTags({work}));
    EXPECT_FALSE(byID.tagsAreSameAsCalendarItemTags({}));
    // A tag given by title alone counts as a difference even when the item already has a tag of
    // that title; only the entry with an identifier compares equal.
    KMDCalendarItemEditorValues typed;
    typed.tags = {QVariantMap{{u"title"_s, u"Work"_s}}};
    EXPECT_FALSE(typed.tagsAreSameAsCalendarItemTags({work}));
}

TEST_F(EditorValuesTest, NotesAndDateRange)
{
    // The cast is unchecked, so the type name passed to the insert has to correspond to
    // NotesContainer.
    auto *container = static_cast<NotesContainer *>(
        KMCalCalendarStoreLookups::insertNewObjectOfType(store(), u"NotesContainer"_s));
    ASSERT_TRUE(container);
    container->setValue(u"notes", u"Bring slides"_s);
    KMDCalendarItemEditorValues v;
    v.readNotesWithNotesInfo(container);
    EXPECT_FALSE(v.notesAreRichText);
    EXPECT_EQ(v.rawNotesString(), u"Bring slides"_s);
    // Reading from no container must clear what the previous read left, so the raw string becomes
    // null instead of keeping the old text.
    v.readNotesWithNotesInfo(nullptr);
    EXPECT_TRUE(v.rawNotesString().isNull());

    // Without a converter, stored HTML is given back unchanged until the notes are edited.
    container->setIsHTML(true);
    container->setValue(u"notes", u"<b>Bold</b> plan"_s);
    v.readNotesWithNotesInfo(container);
    EXPECT_TRUE(v.notesAreRichText);
    EXPECT_EQ(v.notes.toPlainText(), u"Bold plan"_s);
    EXPECT_EQ(v.rawNotesString(), u"<b>Bold</b> plan"_s);

    const QDateTime t(QDate(2026, 3, 2), QTime(9, 0));
    // Equal start and end form a valid range, so a zero-length item is allowed; an end one second
    // earlier is not.
    v.startDate = v.endDate = t;
    EXPECT_TRUE(v.isDateRangeValid());
    v.endDate = t.addSecs(-1);
    EXPECT_FALSE(v.isDateRangeValid());
}

} // namespace
