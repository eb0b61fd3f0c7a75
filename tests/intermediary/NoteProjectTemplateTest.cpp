/*
 * Tests note, project, context and template snapshots along three paths: read from a store object,
 * archived and decoded again, and, for notes, written back to the store. The store fixture opens
 * with initial data, and its tests insert rows, save them where a snapshot needs saved values, and
 * then compare snapshot and row. The main rule checked is that a snapshot carries copies: changing
 * a related copy or reading a derived rule must not alter stored rows. The note order test uses a
 * fixed clock and no store.
 */
#include "intermediary/BXContext.h"
#include "intermediary/BXNote.h"
#include "intermediary/BXProject.h"
#include "intermediary/BXSnapshotClasses.h"
#include "intermediary/BXTemplate.h"

#include "model/KMCalCalendar.h"
#include "model/KMCalNote.h"
#include "model/KMProject.h"
#include "model/KMTag.h"
#include "model/KMTemplate.h"
#include "platform/base/KeyedArchiver.h"
#include "platform/objectstore/Context.h"
#include "store/KMCalCalendarStoreDefaultCalendars.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/StoreTest.h"
#include "support/TestClock.h"

#include <gtest/gtest.h>
#include <thread>

using km::Date;

namespace {

// The tests' fixed present moment, in seconds. Pin, completion and modification dates are given as
// offsets from it, so the real clock has no influence.
constexpr double kNow = 794836800.0;

// A full round trip through the archive. The decoder is told to accept only T's own class name at
// the top, and the cast gives null when decoding fails or yields another class, so callers assert
// on the result before using it.
template <class T>
std::shared_ptr<T> archivedCopy(const T &snapshot)
{
    // Done on every call, so the helper does not depend on another test having registered the
    // classes first.
    bxcoding::registerSnapshotClasses();
    return std::dynamic_pointer_cast<T>(
        BXIntermediaryObject::unarchivedSnapshot(km::KeyedArchiver::archivedData(snapshot), {T::kArchiveClassName}));
}

class NoteProjectTemplateTest : public km::test::StoreTest {
protected:
    void adjustOpeningSteps(KMCalCalendarStore::OpeningSteps &steps) override
    {
        // The tests look up built-in records, such as the Notes calendar, that they do not insert
        // themselves. These have to be created while the store opens.
        steps.initialDataSteps << &KMCalCalendarStoreDefaultCalendars::createInitialData;
    }
    km::ostore::ManagedObject *insert(const char *entity)
    {
        return KMCalCalendarStoreLookups::insertNewObjectOfType(store(), QString::fromLatin1(entity));
    }
    // The assertion leaves only this method and not the calling test, which runs on after a failed
    // save.
    void save() { ASSERT_TRUE(store()->saveChanges().isNull()); }
};

TEST(NoteOrder, OverdueAndPinOrder)
{
    // Must be in place before the notes are asked whether they are overdue, since that depends on
    // the current time.
    km::test::TestClock clock(kNow);
    // A note is overdue only when it is pinned for a task, its pin date lies strictly before now
    // and it is not completed. Each later row breaks one of these conditions; the last shows that
    // a pin at exactly the present moment is not yet overdue.
    struct Case {
        const char *name;
        bool forTask;
        std::optional<double> pin;
        bool completed;
        bool overdue;
    } const cases[] = {
        {"pinned for a task, a second ago", true, kNow - 1, false, true},
        {"the same, completed", true, kNow - 1, true, false},
        {"not pinned for a task", false, kNow - 100, false, false},
        {"no pin date", true, std::nullopt, false, false},
        {"pinned for now", true, kNow, false, false},
    };
    for (const Case &c : cases) {
        auto n = BXIntermediaryObject::init<BXNote>();
        n->setIsDateToPinForTask(c.forTask);
        if (c.pin)
            n->setDateToPinOnCalendar(Date(*c.pin));
        // Completion is expressed by a date and not by a flag; having one is enough to end the
        // overdue state.
        if (c.completed)
            n->setDateMarkedCompleteForEvernote(Date(kNow - 10));
        EXPECT_EQ(n->overdue(), c.overdue) << c.name;
    }

    auto a = BXIntermediaryObject::init<BXNote>(), b = BXIntermediaryObject::init<BXNote>();
    // The list copies the pointers, not the notes, so both notes really are changed. Equal pin and
    // modification dates leave only the title to decide.
    for (const auto &n : {a, b}) {
        n->setDateToPinOnCalendar(Date(kNow));
        n->setLastModifiedDate(Date(kNow - 5));
    }
    a->setTitle(QStringLiteral("Apples"));
    b->setTitle(QStringLiteral("apples"));
    // Upper case sorts before lower case, so "Apples" comes before "apples". A comparison that
    // ignored case would call them equal.
    EXPECT_EQ(compareBXNotesByPinnedDate(*a, *b, KMTaskOrderTag::None), -1) << "plain, case-sensitive titles";
    EXPECT_EQ(compareBXNotesByPinnedDate(*a, *b, KMTaskOrderTag::Descending), 1);
    EXPECT_EQ(compareBXNotesByPinnedDate(*a, *b, KMTaskOrderTag::NonNilContext), -1);
    // Now b was modified 50 seconds ago and a only 5. The result turns to 1, so the older
    // modification comes first and outranks the title.
    b->setLastModifiedDate(Date(kNow - 50));
    EXPECT_EQ(compareBXNotesByPinnedDate(*a, *b, KMTaskOrderTag::None), 1);
    // The modification dates still favour b, yet a now comes first: the pin date is compared
    // before them.
    b->setDateToPinOnCalendar(std::nullopt);
    EXPECT_EQ(compareBXNotesByPinnedDate(*a, *b, KMTaskOrderTag::None), -1) << "a missing pin date sorts last";
}

TEST_F(NoteProjectTemplateTest, NoteArchiveAndWriteBackRelinks)
{
    auto *calendar = KMCalCalendar::KMBuiltInNotesCalendarUsingStore(store());
    auto *note = static_cast<KMCalNote *>(insert("KMCalNote"));
    auto *tag = static_cast<KMTag *>(insert("KMTag"));
    auto *project = static_cast<KMProject *>(insert("KMProject"));
    tag->setTitle(QStringLiteral("errands"));
    project->setTitle(QStringLiteral("House"));
    project->setToOne(u"calendar", calendar);
    note->setTitle(QStringLiteral("Shopping"));
    note->setToOne(u"calendar", calendar);
    note->setToMany(u"tags", {tag});
    note->setToOne(u"project", project);
    note->setNotes(QStringLiteral("milk"));
    save();
    // Kept so that the later check can tell whether the stale title reached the stored calendar.
    const QString calendarTitle = calendar->title();

    // Archived without a read of its relationships, the note still carries them.
    const BXNote::Ptr copy = archivedCopy(*BXNote::initWithKMCalNote(note));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->notes(), QStringLiteral("milk"));
    ASSERT_EQ(copy->tags().size(), 1);
    EXPECT_EQ(copy->tags().first()->title(), QStringLiteral("errands"));
    ASSERT_TRUE(copy->calendar());
    ASSERT_TRUE(copy->project());
    EXPECT_EQ(copy->project()->title(), QStringLiteral("House"));

    // Stale related values do not reach the store; the links do.
    copy->tags().first()->setTitle(QStringLiteral("stale"));
    copy->calendar()->setTitle(QStringLiteral("stale"));
    copy->project()->setTitle(QStringLiteral("stale"));
    // This tag has no row in the store yet, unlike the decoded one beside it. The write-back has
    // to link the first to its existing row and create a row for the second.
    auto fresh = BXTag::initWithTitle(QStringLiteral("new tag"));
    copy->setTags({copy->tags().first(), fresh});
    copy->setTitle(QStringLiteral("Shopping list"));
    copy->applyValuesToManagedObject(note, false, store());
    EXPECT_EQ(note->title(), QStringLiteral("Shopping list"));
    // Compares pointers: the note must be linked to the very same calendar object, not to a new
    // one with equal values.
    EXPECT_EQ(note->calendar(), calendar);
    EXPECT_EQ(calendar->title(), calendarTitle);
    EXPECT_EQ(note->toOne(u"project"), project);
    EXPECT_EQ(project->title(), QStringLiteral("House"));
    const km::ostore::ObjectList tags = note->tags();
    ASSERT_EQ(tags.size(), 2);
    // The order of the snapshot's tags is kept, so the existing tag is first and the created one
    // last.
    EXPECT_EQ(tags.first().get(), tag);
    EXPECT_EQ(tag->title(), QStringLiteral("errands"));
    EXPECT_EQ(static_cast<KMTag *>(tags.last().get())->title(), QStringLiteral("new tag"));

    // A null calendar in the snapshot removes the link on write-back; it is not read as "leave
    // unchanged".
    copy->setCalendar(nullptr);
    copy->applyValuesToManagedObject(note, false, store());
    EXPECT_EQ(note->calendar(), nullptr);
    store()->rollbackChanges();
}

TEST_F(NoteProjectTemplateTest, ProjectFieldsImagesAndArchive)
{
    // The type picks the image unless the project is the Inbox. The third and fifth rows both have
    // type 0 and differ only in that flag.
    struct Case {
        qint64 type;
        bool inbox;
        const char *image;
    } const cases[] = {
        {2, false, "Folders_Single_Action"}, {1, false, "Folders"}, {0, false, "Folders_Parallel"},
        {7, false, "project_TaskGroup"},     {0, true, "inbox"},
    };
    for (const Case &c : cases) {
        auto p = BXIntermediaryObject::init<BXProject>();
        p->setType(c.type);
        p->setIsInbox(c.inbox);
        EXPECT_EQ(p->folderImage(), QString::fromLatin1(c.image)) << c.type;
    }
    auto *project = static_cast<KMProject *>(insert("KMProject"));
    project->setTitle(QStringLiteral("Garden"));
    project->setType(0);
    project->setContentType(101);
    project->setValue(u"iconString", QStringLiteral("🌱"));
    save();
    const BXProject::Ptr s = BXProject::initWithManagedObject(project);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->almanderID());
    // The icon goes before the title with one space between them. After decoding only the title is
    // left.
    EXPECT_EQ(s->titleWithIcon(), QStringLiteral("🌱 Garden"));
    EXPECT_EQ(s->specificCoreDataClass(), QStringLiteral("KMProject"));
    const BXProject::Ptr decoded = archivedCopy(*s);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->type(), 0);
    EXPECT_EQ(decoded->contentType(), 101);
    EXPECT_EQ(decoded->titleWithIcon(), QStringLiteral("Garden")) << "icons are not archived";
    // An object of the wrong entity gives null and not a half-filled project.
    EXPECT_FALSE(BXProject::initWithManagedObject(insert("KMCalTask")));

    // The Inbox is found by its lookup.
    auto inbox = BXIntermediaryObject::init<BXProject>();
    // This snapshot was built by hand and never read from the store, so the flag is all that leads
    // to the stored Inbox. It also changes the reported class from KMProject to KMInternalProject.
    inbox->setIsInbox(true);
    EXPECT_EQ(inbox->originalManagedObjectWithStore(store()), KMProject::InboxUsingCalendarStore(store()));
    EXPECT_EQ(inbox->specificCoreDataClass(), QStringLiteral("KMInternalProject"));
    store()->rollbackChanges();
}

TEST_F(NoteProjectTemplateTest, ContextAndTemplateArchives)
{
    auto context = BXIntermediaryObject::init<BXContext>();
    context->setTitle(QStringLiteral("@phone"));
    const auto decodedContext = archivedCopy(*context);
    ASSERT_TRUE(decodedContext);
    EXPECT_EQ(decodedContext->title(), QStringLiteral("@phone"));
    EXPECT_TRUE(decodedContext->icon().isNull());

    auto t = BXIntermediaryObject::init<BXTemplate>();
    t->setTitle(QStringLiteral("Weekly review"));
    t->setKeywords({QStringLiteral("review"), QStringLiteral("week")});
    auto values = std::make_shared<TemplateProperties>();
    // The template's values carry no title, and the display title is still the template's own.
    values->title = QString();
    t->setTemplateProperties(values);
    EXPECT_EQ(t->displayTitle(), QStringLiteral("Weekly review"));
    t->setType(5); // not a template type: the archive's value is refused
    const auto decoded = archivedCopy(*t);
    ASSERT_TRUE(decoded);
    // The refused type does not make decoding fail. The rest of the template arrives intact and
    // the type reads 2.
    EXPECT_EQ(decoded->type(), 2);
    EXPECT_EQ(decoded->keywords(), t->keywords());
    ASSERT_TRUE(decoded->templateProperties());
}

TEST_F(NoteProjectTemplateTest, TemplateRuleIsDetached)
{
    auto *stored = static_cast<KMTemplate *>(insert("KMTemplate"));
    stored->setTitle(QStringLiteral("Standup"));
    TemplateProperties values;
    // Every second week on Monday and Thursday; INTERVAL=2 is the value read back below.
    values.recurrence = QStringLiteral("RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH");
    stored->setTriggerProperties(values);
    save();
    const auto t = BXIntermediaryObject::initWithManagedObject<BXTemplate>(stored);
    ASSERT_TRUE(t);

    // Counts the stored rules with a new fetch on each call, so the numbers before and after the
    // reads can be compared.
    auto storeRules = [this] {
        return store()->objectsForFetchRequest(km::ostore::FetchRequest(QStringLiteral("KMCalRecurrenceRule"))).size();
    };
    const auto before = storeRules();
    // Read twice, so that a rule left behind by the first read would be noticed as well.
    for (int read = 0; read < 2; ++read) {
        const auto rule = t->recurrenceRule();
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->interval(), 2);
        EXPECT_FALSE(rule->isInserted()) << "a fresh snapshot, no store row";
    }
    std::shared_ptr<BXRecurrenceRule> fromThread;
    // Joined at once, because the thread writes to a local variable through a reference and the
    // check below needs its result.
    std::thread([&] { fromThread = t->recurrenceRule(); }).join();
    EXPECT_TRUE(fromThread);
    // Must come before the save, which would clear any pending change. The save and the second
    // count then show that no rule row slipped in.
    EXPECT_FALSE(store()->hasChanges());
    save();
    EXPECT_EQ(storeRules(), before);

    auto plain = BXIntermediaryObject::init<BXTemplate>();
    auto none = std::make_shared<TemplateProperties>();
    // Text without an RRULE line gives no rule at all, not a rule with default values.
    none->recurrence = QStringLiteral("SUMMARY:no rule here");
    plain->setTemplateProperties(none);
    EXPECT_FALSE(plain->recurrenceRule());
}

} // namespace
