// The tags pane over a real store with the tags Work and Home: typed names resolved by folded
// prefix or made into saved black tags (in a context of their own, placed by the binary search),
// the tag menu of the unused tags, tokens kept only for known tags, and a failed creation told once.
#include "editors/TagChooserController.h"

#include "model/KMTag.h"
#include "settings/KMDefaultKeys.h"
#include "settings/KMSharedUserDefaultsController.h"
#include "store/KMCalCalendarStore.h"
#include "store/DatabaseFiles.h"
#include "store/KMCalCalendarStoreLookups.h"
#include "support/ScriptedPrompter.h"
#include "support/StoreTest.h"

#include <QAction>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

class TagChooserTest : public km::test::StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        KMDefaultKeys::sharedGroupDefaults()->registerDefaults(KMDefaultKeys::defaultDictionary());
        prompter = km::test::ScriptedPrompter::install();
        work = tag(u"Work"_s);
        home = tag(u"Home"_s);
        ASSERT_FALSE(store()->saveChanges());
        chooser.setAvailableTags({work, home});
    }
    void TearDown() override
    {
        km::test::ScriptedPrompter::uninstall();
        StoreTest::TearDown();
    }
    KMTag *tag(const QString &title)
    {
        auto *t = dynamic_cast<KMTag *>(KMCalCalendarStoreLookups::insertNewObjectOfType(store(), u"KMTag"_s));
        t->setTitle(title);
        return t;
    }
    QStringList titles(const QVariantList &tags) const
    {
        QStringList out;
        for (const QVariant &t : tags)
            out << t.toMap().value(u"title"_s).toString();
        return out;
    }
    // Types the text into the field and commits it with Return.
    void type(const QString &text)
    {
        QLineEdit *edit = chooser.tagField()->editLine();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Tags of that title in a context other than the default one (read back from the database).
    int storedTagsTitled(const QString &title)
    {
        int count = 0;
        store()->performBlockAndWait([&](KMCalCalendarStore *other) {
            count = KMTag::tagWithTitle(title, other) ? 1 : 0;
        });
        return count;
    }

    std::shared_ptr<km::test::ScriptedPrompter> prompter;
    TagChooserController chooser;
    KMTag *work = nullptr;
    KMTag *home = nullptr;
};

TEST_F(TagChooserTest, DictionariesAndTheOrderOfTheAvailableTags)
{
    const QVariantMap d = TagChooserController::DictionaryForTag(work);
    EXPECT_EQ(d.value(u"title"_s).toString(), u"Work"_s);
    EXPECT_EQ(d.value(u"objectID"_s).value<km::ostore::ObjectID>(), work->objectID());
    EXPECT_FALSE(d.value(u"almanderID"_s).toString().isEmpty());
    EXPECT_EQ(d.value(u"icon"_s).toString(), u""_s);
    EXPECT_TRUE(d.value(u"icon"_s).isValid());
    EXPECT_EQ(titles(chooser.availableTags()), (QStringList{u"Home"_s, u"Work"_s}));
    EXPECT_EQ(chooser.indexOfTagInAvailableTags(d), 1);
    EXPECT_EQ(chooser.indexOfTagInAvailableTags({{u"title"_s, u"Work"_s}}), TagChooserController::kNotFound);
}

TEST_F(TagChooserTest, TypedNamesResolveByFoldedPrefixOrBecomeSavedTags)
{
    struct Case {
        QString typed;
        QStringList tokens; // the field's titles afterwards
        bool created;
    };
    // An unrelated unsaved change of the default context, which the new tags' saves must not commit.
    home->setTitle(u"Home (unsaved)"_s);
    const QList<Case> cases = {
        {u"wo"_s, {u"Work"_s}, false},
        {u"WÖR"_s, {u"Work"_s}, false},
        {u"Errands"_s, {u"Errands"_s}, true},
        {u"a,b"_s, {u"a-b"_s}, true},
        {u"   "_s, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        chooser.setSelectedTags({});
        type(c.typed);
        EXPECT_EQ(titles(chooser.selectedTags()), c.tokens);
        if (!c.created)
            continue;
        const QVariantMap made = chooser.selectedTags().value(0).toMap();
        auto *stored = dynamic_cast<KMTag *>(store()->objectWithID(made.value(u"objectID"_s).value<km::ostore::ObjectID>()));
        ASSERT_NE(stored, nullptr);
        EXPECT_FALSE(stored->objectID().isTemporary());
        EXPECT_EQ(stored->color().toQColor().rgba(), QColor(Qt::black).rgba());
        EXPECT_EQ(made.value(u"almanderID"_s).toString(), AlmanderID::AlmanderIDFromObject(stored).stringValue());
        EXPECT_EQ(storedTagsTitled(c.tokens.first()), 1) << "saved: another context reads it";
    }
    EXPECT_TRUE(home->isUpdated()) << "the default context's own change is still unsaved";
    EXPECT_EQ(storedTagsTitled(u"Home (unsaved)"_s), 0);
    // Inserted where the case-sensitive binary search puts them: "a-b" after "Work".
    EXPECT_EQ(titles(chooser.availableTags()), (QStringList{u"Errands"_s, u"Home"_s, u"Work"_s, u"a-b"_s}));
    EXPECT_TRUE(prompter->questions.isEmpty());
}

TEST_F(TagChooserTest, TheTagMenuListsTheUnusedTagsAndAppendsTheChosenOne)
{
    type(u"Errands"_s);
    QMenu *menu = chooser.showTagMenu(chooser.tagMenuButton(), false);
    QStringList items;
    for (QAction *a : menu->actions())
        items << a->text();
    EXPECT_EQ(items, (QStringList{u"Home"_s, u"Work"_s}));
    chooser._tagSelectedFromMenu(menu->actions().at(1));
    EXPECT_EQ(titles(chooser.selectedTags()), (QStringList{u"Errands"_s, u"Work"_s}));
    EXPECT_EQ(titles(chooser.tagField()->objectValue()), (QStringList{u"Errands"_s, u"Work"_s}));

    chooser._tagSelectedFromMenu(chooser.showTagMenu(nullptr, false)->actions().at(0));
    menu = chooser.showTagMenu(nullptr, false);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), u"None"_s);
    EXPECT_FALSE(menu->actions().first()->isEnabled());

    // Completions come from the unused tags only, folded.
    chooser.setSelectedTags({TagChooserController::DictionaryForTag(work)});
    EXPECT_EQ(chooser.tokenFieldCompletionsForSubstring(chooser.tagField(), u"h"_s, 1, nullptr), QStringList{u"Home"_s});
    EXPECT_EQ(chooser.tokenFieldCompletionsForSubstring(chooser.tagField(), u"w"_s, 1, nullptr), QStringList{});
}

TEST_F(TagChooserTest, UnknownTokensAreDroppedAndAFailedCreationIsToldOnce)
{
    QVariantMap gone = TagChooserController::DictionaryForTag(work);
    gone.insert(u"objectID"_s, QVariant::fromValue(km::ostore::ObjectID()));
    const QVariantList kept = chooser.tokenFieldShouldAddObjectsAtIndex(
        chooser.tagField(), {TagChooserController::DictionaryForTag(home), gone, QVariantMap{{u"title"_s, u" "_s}}}, 0);
    EXPECT_EQ(titles(kept), QStringList{u"Home"_s});

    // A database that refuses new tags: the token goes, the user hears it once.
    QDirIterator files(containerDir(), {km::store::DatabaseFiles::kDatabaseFileName}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(files.next().toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON \"KMTag\" BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    prompter->answer(0);
    type(u"Nowhere"_s);
    type(u"Neither"_s);
    EXPECT_TRUE(chooser.selectedTags().isEmpty());
    EXPECT_EQ(prompter->questions.size(), 1);
    EXPECT_EQ(titles(chooser.availableTags()), (QStringList{u"Home"_s, u"Work"_s}));
}

} // namespace
