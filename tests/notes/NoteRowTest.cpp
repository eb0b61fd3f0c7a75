// Note rows from store notes: fields, the date text and when it goes stale (under three zones),
// equality of rows and headers, and the binding writes that reach the note.
#include "notes/NoteRow.h"
#include "notes/NoteRowHeader.h"

#include "foundation/dates/KMDateFormatterCacheController.h"
#include "foundation/dates/NSDateExtensions.h"
#include "model/KMCalNote.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>

using km::Date;
using km::ostore::ObjectRef;

namespace {

// Seconds count from 2001-01-01 00:00 UTC, not from 1970: 800020800 + 978307200 = 1778328000, the
// Unix time of this noon.
constexpr double kNoon = 800020800; // 2026-05-09 12:00 UTC
constexpr double kHour = 3600, kDay = 86400;

class NoteRowTest : public km::test::StoreTest {
protected:
    km::ostore::Context *ctx() { return store()->managedObjectContext(); }
    // An ASSERT in a void helper returns from the helper alone: a failed save marks the test as
    // failed, but the test body runs on.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
    ObjectRef<KMCalNote> note(const QString &title = QStringLiteral("Memo"))
    {
        ObjectRef<KMCalNote> n = ctx()->insertAs<KMCalNote>(QStringLiteral("KMCalNote"));
        // The check is for null, not for empty: a null title leaves the attribute as the insert
        // made it, while "" would still be written.
        if (!title.isNull())
            n->setTitle(title);
        return n;
    }
    // Without a time an invalid QVariant is stored, which clears the attribute rather than leaving
    // whatever the insert put there.
    static void setDate(km::ostore::ManagedObject *o, QStringView key, std::optional<double> t)
    {
        o->setValue(key, t ? QVariant::fromValue(Date(*t)) : QVariant());
    }
    km::test::TestClock clock{kNoon};
};

TEST_F(NoteRowTest, FieldsOfABareNoteArePresentAndEmpty)
{
    ObjectRef<KMCalNote> bare = note(QString());
    // Cleared so that the row has to take its creation time from the clock.
    setDate(bare.get(), u"createdDate", std::nullopt);
    ObjectRef<KMCalNote> filed = note();
    ObjectRef<> project = ctx()->insert(QStringLiteral("KMProject"));
    project->setValue(u"title", QStringLiteral("Garden"));
    filed->setToOne(u"project", project.get());
    filed->setFlagged(true);
    setDate(filed.get(), u"dateMarkedCompleteForEvernote", kNoon - kDay);
    save();
    // The save names an untitled note; the row is taken from one without.
    bare->setValue(u"title", QVariant());
    // Five seconds now separate the insert and the save from the building of the row, so kNoon + 5
    // below can only be the time at which the row was made.
    clock.advance(5);

    const QList<NoteRow> rows = NoteRow::noteRowsWithNotes({bare.get(), filed.get()});
    const NoteRow &b = rows[0];
    // QString tells null from empty, and rows hold the second: a text missing in the note arrives
    // as "", while the missing project's ID stays null.
    EXPECT_FALSE(b.title.isNull());
    EXPECT_TRUE(b.title.isEmpty());
    EXPECT_FALSE(b.icon.isNull());
    EXPECT_FALSE(b.projectTitle.isNull());
    EXPECT_TRUE(b.projectObjectID.isNull());
    EXPECT_EQ(b.created, Date(kNoon + 5));
    EXPECT_FALSE(b.isCompleted());
    EXPECT_EQ(b.debugDescription(), QStringLiteral("NotesRow:  | "));
    const NoteRow &f = rows[1];
    EXPECT_EQ(f.projectTitle, QStringLiteral("Garden"));
    EXPECT_EQ(f.projectObjectID, project->objectID());
    EXPECT_TRUE(f.flagged);
    EXPECT_TRUE(f.isCompleted());
    EXPECT_FALSE(f.overdue());
    EXPECT_TRUE(f.dueDateIncludesTime());
}

TEST_F(NoteRowTest, DateTextParts)
{
    ObjectRef<KMCalNote> none = note(), modified = note(), both = note();
    setDate(modified.get(), u"lastModifiedDate", kNoon - kHour);
    setDate(both.get(), u"lastModifiedDate", kNoon - kHour);
    setDate(both.get(), u"dateToPinOnCalendar", kNoon + kHour);
    save();
    // The save stamps modification times; the rows take the ones set here.
    setDate(none.get(), u"lastModifiedDate", std::nullopt);
    // The expected text is formatted at run time, so it follows the locale and zone in force
    // instead of a fixed wording.
    const QString modifiedText = QStringLiteral(" ") + KMDateFormatterCacheController::sharedController()
                                                           ->formatterForTypeUsingRelativeDates(6, true)
                                                           ->stringFromDate(Date(kNoon - kHour));
    const QChar picture(km::StyledText::kAttachmentCharacter);

    NoteRow empty(*none);
    EXPECT_TRUE(empty.startDueDateString().isEmpty());
    EXPECT_FALSE(empty.startDueDateString().hasParagraphStyle());

    NoteRow last(*modified);
    // Has to be set before startDueDateString() is called, because that call builds the text from
    // the row's own fields, not from the note.
    last.lastModifiedDate = Date(kNoon - kHour);
    const km::StyledText &lastText = last.startDueDateString();
    EXPECT_EQ(lastText.string(), picture + modifiedText);
    EXPECT_EQ(lastText.runs()[0].imageName, NoteRow::kLastModifiedImageName);
    EXPECT_EQ(lastText.runs()[0].baselineOffset, -3);
    EXPECT_TRUE(lastText.hasParagraphStyle());

    NoteRow two(*both);
    two.lastModifiedDate = Date(kNoon - kHour);
    const km::StyledText &bothText = two.startDueDateString();
    EXPECT_EQ(bothText.runs()[0].imageName, NoteRow::kPinImageName);
    // With both dates the pin part comes first, then four spaces, then the same picture and text
    // that a note with just a modification date shows.
    EXPECT_TRUE(bothText.string().endsWith(QStringLiteral("    ") + picture + modifiedText));
    ASSERT_TRUE(bothText.runAt(1));
    EXPECT_TRUE(bothText.runAt(1)->color->isEqualToColor(km::Color::calibratedWhite(2.0 / 3.0)));
}

TEST_F(NoteRowTest, DateTextGoesStaleAtMidnightAndAtThePinTime)
{
    for (const char *zone : {"Europe/Paris", "America/New_York", "Australia/Lord_Howe"}) {
        SCOPED_TRACE(zone);
        km::test::TimeZonePin pin{QString::fromLatin1(zone)};
        // The start of the day depends on the pinned zone, so the pin has to exist first. Noon UTC
        // is 14:00 in Paris, 08:00 in New York and 22:30 on Lord Howe, so midnight is 10, 16 and
        // 1.5 hours away.
        const double midnight = km::beginningOfDay(Date(kNoon)).seconds() + kDay;
        const double pinAt10 = km::beginningOfDay(Date(kNoon)).seconds() + kDay + 10 * kHour;
        ObjectRef<KMCalNote> plain = note(), pinned = note();
        setDate(pinned.get(), u"dateToPinOnCalendar", pinAt10);
        save();

        clock.set(midnight - 60);
        NoteRow row(*plain), again(*plain);
        EXPECT_FALSE(row.isEqual(again)); // a text never built counts as built long ago
        row.startDueDateString();
        // Here "again" has still built no text: the freshness check applies to the row on which
        // isEqual is called, not to its argument.
        EXPECT_TRUE(row.isEqual(again));
        // One minute after the text was built, but on the next day. Midnight itself already
        // belongs to the new day, so the text is stale at that very second.
        clock.set(midnight);
        EXPECT_FALSE(row.startDueDateStringIsCurrent());
        EXPECT_FALSE(row.isEqual(again));
        row.startDueDateString();
        EXPECT_EQ(row.startDueDateStringGeneratedTime(), midnight);

        // For a pinned note the pin time decides, not the change of day. Built at 00:00 with a pin
        // at 10:00, the text is current up to and including 10:00:00 and stale at 10:00:01.
        // Rebuilt then, it has the pin behind it and is still current three days later.
        NoteRow before(*pinned);
        EXPECT_TRUE(before.startDueDateStringIsCurrent()); // its pin date is still ahead
        before.startDueDateString();
        clock.set(pinAt10);
        EXPECT_TRUE(before.startDueDateStringIsCurrent());
        clock.set(pinAt10 + 1);
        EXPECT_FALSE(before.startDueDateStringIsCurrent());
        before.startDueDateString();
        clock.set(pinAt10 + 3 * kDay);
        EXPECT_TRUE(before.startDueDateStringIsCurrent());
    }
}

TEST_F(NoteRowTest, EqualityOfRowsAndHeaders)
{
    ObjectRef<KMCalNote> n = note(), other = note();
    save();
    NoteRow built(*n);
    // Without a built text isEqual would be false for staleness alone, and the changed rows below
    // would pass without their fields being compared.
    built.startDueDateString();
    EXPECT_TRUE(built.isEqual(NoteRow(*n)));
    struct Change {
        const char *name;
        std::function<void(NoteRow &)> apply;
    } changes[] = {
        {"project", [&](NoteRow &r) { r.projectObjectID = other->objectID(); }},
        {"identifier", [&](NoteRow &r) { r.almanderID = AlmanderID::AlmanderIDFromObject(other.get()); }},
        {"title", [](NoteRow &r) { r.title = QStringLiteral("Other"); }},
        {"completion", [](NoteRow &r) { r.setCompletedDate(Date(kNoon)); }},
        {"colour", [](NoteRow &r) { r.noteColor = km::Color::calibratedRGB(1, 0, 0); }},
    };
    // A fresh row per pass keeps the changes apart, so a failure points to the one field named in
    // the trace.
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        NoteRow changed(*n);
        c.apply(changed);
        EXPECT_FALSE(built.isEqual(changed));
    }

    NoteRowHeader a, b;
    a.title = b.title = QStringLiteral("Today");
    EXPECT_TRUE(a.isEqual(b));
    // A header without a row list is not the same as a header with an empty one.
    b.noteRows = QList<NoteRow>{};
    EXPECT_FALSE(a.isEqual(b));
    a.noteRows = QList<NoteRow>{};
    EXPECT_TRUE(a.isEqual(b));
    a.noteRows = QList<NoteRow>{built};
    b.noteRows = QList<NoteRow>{NoteRow(*n)};
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.uniqueID(), QStringLiteral("Today"));
}

TEST_F(NoteRowTest, BindingWritesReachTheNoteForTheKeySet)
{
    ObjectRef<KMCalNote> n = note();
    save();
    NoteRow row(*n);
    // Built first so that the reset of the generated time can be seen: a row without a text
    // already reports kDistantPast.
    row.startDueDateString();
    clock.advance(60);
    EXPECT_TRUE(row.setValueForKey(QStringLiteral("flagged"), true));
    EXPECT_TRUE(n->flagged());
    EXPECT_EQ(n->title(), QStringLiteral("Memo"));
    EXPECT_FALSE(store()->hasChanges());
    // The write throws the text's time stamp away, so the text counts as stale and is built again
    // when next asked for.
    EXPECT_EQ(row.startDueDateStringGeneratedTime(), Date::kDistantPast);

    EXPECT_TRUE(row.setValueForKey(QStringLiteral("title"), QStringLiteral("Renamed")));
    EXPECT_EQ(n->title(), QStringLiteral("Renamed"));
    // The second write must leave the flag from the first one in place.
    EXPECT_TRUE(n->flagged());
    EXPECT_FALSE(store()->hasChanges());

    // A key the note does not take from a row stays on the row.
    EXPECT_TRUE(row.setValueForKey(QStringLiteral("icon"), QStringLiteral("*")));
    EXPECT_EQ(row.icon, QStringLiteral("*"));
    EXPECT_NE(n->icon(), QStringLiteral("*"));
    EXPECT_FALSE(row.setValueForKey(QStringLiteral("noSuchKey"), 1));

    // A note that is gone gets nothing.
    ctx()->deleteObject(n.get());
    save();
    // Changed so that the row differs from what the note held, which gives the write something to
    // lose.
    row.title = QStringLiteral("Gone");
    row.writeBack(true);
    EXPECT_FALSE(store()->hasChanges());
}

TEST_F(NoteRowTest, RowsBuiltOnAThreadStoreOutliveIt)
{
    km::test::TimeZonePin pin{QStringLiteral("Australia/Lord_Howe")};
    ObjectRef<KMCalNote> n = note();
    setDate(n.get(), u"dateToPinOnCalendar", kNoon + kHour);
    save();
    // The identifier crosses to the thread store instead of the object; the block fetches its own
    // copy of the note there.
    const AlmanderID id = AlmanderID::AlmanderIDFromObject(n.get());
    QList<NoteRow> rows;
    store()->performBlockAndWait([&](KMCalCalendarStore *threadStore) {
        auto *found = dynamic_cast<KMCalNote *>(KMCalCalendarStoreLookups::fetchObjectWithID(threadStore, id));
        rows = NoteRow::noteRowsWithNotes({found});
    });
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].title, QStringLiteral("Memo"));
    EXPECT_FALSE(rows[0].startDueDateString().isEmpty());
    // The pin time is an hour ahead of the clock, so the text counts as current and the result
    // rests on the fields of the two rows.
    EXPECT_TRUE(rows[0].isEqual(NoteRow(*n)));
}

} // namespace
