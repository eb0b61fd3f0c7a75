// The span question: the buttons each option set offers, the span each button answers, the
// several-events form, and the three confirmations, answered by a scripted prompter.
#include "editors/KMDCalSpanRequest.h"

#include "platform/base/KMLocalizedString.h"
#include "support/ScriptedPrompter.h"

#include <QTranslator>

#include <gtest/gtest.h>

namespace {

using Spans = KMDCalSpanRequest::SpanSet;

// One row of the button table. answers runs parallel to buttons, because the test indexes both
// with the same number, so the two lists must have equal length. In DeleteSystemEvent, buttons 0,
// 1 and 2 answer 0, 1 and -1.
struct SpanCase {
    const char *name;
    Spans options;
    bool isDelete;
    bool multiple;
    QStringList buttons;
    QList<qint64> answers; // by button index, Cancel last
};

// The request objects are built without any reference to the prompter. They reach it through the
// installed instance, so it has to be in place before a test body runs, and it is taken out again
// after each row.
class SpanRequestTest : public ::testing::TestWithParam<SpanCase> {
protected:
    void SetUp() override { prompter = km::test::ScriptedPrompter::install(); }
    void TearDown() override { km::test::ScriptedPrompter::uninstall(); }
    std::shared_ptr<km::test::ScriptedPrompter> prompter;
};

TEST_P(SpanRequestTest, ButtonsAndAnswers)
{
    const SpanCase &c = GetParam();
    // Each button gets a request of its own, while the prompter stays the same. Its question list
    // therefore grows by one per round.
    for (int pressed = 0; pressed < c.buttons.size(); ++pressed) {
        SCOPED_TRACE(pressed);
        KMDCalSpanRequest request;
        request.setIsDeleteRequest(c.isDelete);
        request.setMultipleEventsSelected(c.multiple);
        request.setSpanOptions(c.options);
        // The answer is queued before the call, because getSpan asks and returns in one step.
        prompter->answer(pressed);
        // The button index is not the span. With the options {1, 2}, button 0 answers 1 and button
        // 1 answers 2.
        EXPECT_EQ(request.getSpan(), c.answers[pressed]);
        // This is an assertion that ends the test, because back() on an empty list would be
        // undefined.
        ASSERT_EQ(prompter->questions.size(), pressed + 1);
        const auto &q = prompter->questions.back();
        EXPECT_TRUE(q.modal);
        EXPECT_EQ(q.buttons, c.buttons);
        EXPECT_EQ(q.message, c.isDelete ? QStringLiteral("Delete Recurring Event") : QStringLiteral("Change Recurring Event"));
        // The text depends on both flags, while the headline above depends on the delete flag
        // alone.
        const QString informative = c.multiple ? (c.isDelete ? QStringLiteral("Delete Multiple Recurring Events Alert Text")
                                                             : QStringLiteral("Change Multiple Recurring Events Alert Text"))
                                               : (c.isDelete ? QStringLiteral("Delete Recurring Event Alert Text")
                                                             : QStringLiteral("Change Recurring Event Alert Text"));
        EXPECT_EQ(q.informativeText, informative);
    }
    // Closed without a button, or an index past the buttons: cancelled.
    KMDCalSpanRequest request;
    // The delete flag keeps its default here, since cancelling has to give -1 whichever verb is
    // shown.
    request.setSpanOptions(c.options);
    request.setMultipleEventsSelected(c.multiple);
    // The two queued answers serve the two calls in order. For a row with three buttons they are
    // -1 and 6, and the same request object can be asked twice.
    prompter->answer(-1).answer(int(c.buttons.size()) + 3);
    EXPECT_EQ(request.getSpan(), -1);
    EXPECT_EQ(request.getSpan(), -1);
}

const QString kCancel = QStringLiteral("Cancel");

// The lambda at the end turns each row's name into the test's suffix. GoogleTest accepts only
// letters, digits and underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(
    Spans, SpanRequestTest,
    ::testing::Values(
        SpanCase{"DeleteSystemEvent", KMDCalSpanRequest::SpanOptionsForEKEvents(), true, false,
                 {QStringLiteral("Delete This Occurrence"), QStringLiteral("Delete Future Occurrences"), kCancel},
                 {0, 1, -1}},
        SpanCase{"ChangeOwnRoot", KMDCalSpanRequest::SpanOptionsForRootKMEvents(), false, false,
                 {QStringLiteral("Change This Occurrence"), QStringLiteral("Change All Occurrences"), kCancel},
                 {0, 2, -1}},
        SpanCase{"DeleteOwnOccurrence", KMDCalSpanRequest::SpanOptionsForKMEventOcurrences(), true, false,
                 {QStringLiteral("Delete This Occurrence"), QStringLiteral("Delete Future Occurrences"),
                  QStringLiteral("Delete All Occurrences"), kCancel},
                 {0, 1, 2, -1}},
        SpanCase{"OptionsWithoutZero", Spans{1, 2}, false, false,
                 {QStringLiteral("Change Future Occurrences"), QStringLiteral("Change All Occurrences"), kCancel},
                 {1, 2, -1}},
        SpanCase{"SeveralSelectedIgnoreTheOptions", Spans{1, 2}, true, true, {QStringLiteral("OK"), kCancel}, {0, -1}},
        SpanCase{"NoOptions", Spans{}, true, false, {kCancel}, {-1}}),
    [](const ::testing::TestParamInfo<SpanCase> &info) { return std::string(info.param.name); });

// Each confirmation is asked three times: button 0 is OK, button 1 is Cancel, and -1 is closing
// without a button. Only the first may return true.
TEST(SpanRequestConfirmations, OkConfirmsAnythingElseDoesNot)
{
    struct Case {
        bool (*confirm)();
        const char *message;
        const char *informative;
    };
    const Case cases[] = {
        {&KMDCalSpanRequest::confirmChangeCalendar, "Change Calendar Alert", "Change Calendar Alert Text"},
        {&KMDCalSpanRequest::confirmChangeCalendarInEditor, "Change Calendar Alert", "Editor Change Calendar Alert Text"},
        {&KMDCalSpanRequest::confirmChangeRecurrenceRule, "Change Recurrence Rule Alert", "Change Recurrence Rule Alert Text"},
    };
    auto prompter = km::test::ScriptedPrompter::install();
    for (const Case &c : cases) {
        // The trace uses the informative text because two of the cases share the message "Change
        // Calendar Alert".
        SCOPED_TRACE(c.informative);
        // Emptying the list makes the count of three and the index 0 below refer to this case
        // alone.
        prompter->questions.clear();
        prompter->answer(0).answer(1).answer(-1);
        EXPECT_TRUE(c.confirm());
        EXPECT_FALSE(c.confirm());
        EXPECT_FALSE(c.confirm());
        ASSERT_EQ(prompter->questions.size(), 3);
        EXPECT_EQ(prompter->questions[0].message, QString::fromLatin1(c.message));
        EXPECT_EQ(prompter->questions[0].informativeText, QString::fromLatin1(c.informative));
        EXPECT_EQ(prompter->questions[0].buttons, (QStringList{QStringLiteral("OK"), kCancel}));
    }
    km::test::ScriptedPrompter::uninstall();
}

} // namespace

// What the questions show a user comes from the strings tables: in English no text is a raw key
// (a key the table gives other words), in German none is the English text of a key the German
// table translates.
TEST(SpanRequestTexts, TheQuestionsSpeakTheTablesWordsInEnglishAndGerman)
{
    // These two translators are loaded beside the installed translation and serve as references,
    // so a text can be looked up in both languages whichever one is active.
    QTranslator english, german;
    ASSERT_TRUE(english.load(QStringLiteral("AlmanderCommon_en"), km::kBuiltInTranslations));
    ASSERT_TRUE(german.load(QStringLiteral("AlmanderCommon_de"), km::kBuiltInTranslations));
    // QTranslator returns an empty string for a key it does not hold, and the checks below rely on
    // that.
    const auto en = [&](const QString &key) { return english.translate("AlmanderCommon", key.toUtf8().constData()); };
    const auto de = [&](const QString &key) { return german.translate("AlmanderCommon", key.toUtf8().constData()); };
    // Every question's keys, as the tests above name them.
    const QStringList keys = {QStringLiteral("Change Recurring Event Alert Text"),
                              QStringLiteral("Delete Recurring Event Alert Text"),
                              QStringLiteral("Change Multiple Recurring Events Alert Text"),
                              QStringLiteral("Delete Multiple Recurring Events Alert Text"),
                              QStringLiteral("Change Calendar Alert Text"), QStringLiteral("Editor Change Calendar Alert Text"),
                              QStringLiteral("Change Recurrence Rule Alert Text"), QStringLiteral("Change Recurring Event"),
                              QStringLiteral("Delete Recurring Event"), QStringLiteral("Change Calendar Alert"),
                              QStringLiteral("Change Recurrence Rule Alert"), QStringLiteral("Delete This Occurrence"),
                              QStringLiteral("Delete Future Occurrences"), QStringLiteral("Delete All Occurrences"),
                              QStringLiteral("Change This Occurrence"), QStringLiteral("Change Future Occurrences"),
                              QStringLiteral("Change All Occurrences"), QStringLiteral("Cancel")};
    // A key absent from the English table would make the raw-key check below pass without testing
    // anything, so its absence stops the test here.
    for (const QString &key : keys)
        ASSERT_FALSE(en(key).isEmpty()) << key.toStdString();

    auto prompter = km::test::ScriptedPrompter::install();
    for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        const bool inGerman = locale.language() == QLocale::German;
        ASSERT_TRUE(km::installTranslations(km::kBuiltInTranslations, locale));
        prompter->questions.clear();
        // Two verbs times one or several events give four questions. The three confirmations that
        // follow make seven.
        for (const bool remove : {false, true})
            for (const bool several : {false, true}) {
                KMDCalSpanRequest request;
                request.setIsDeleteRequest(remove);
                request.setMultipleEventsSelected(several);
                // This set offers all three spans, so the single-event form brings up every
                // occurrence button of its verb.
                request.setSpanOptions(KMDCalSpanRequest::SpanOptionsForKMEventOcurrences());
                // Closing the question is enough, since this test looks at the texts and ignores
                // the result.
                prompter->answer(-1);
                request.getSpan();
            }
        for (bool (*confirm)() : {&KMDCalSpanRequest::confirmChangeCalendar, &KMDCalSpanRequest::confirmChangeCalendarInEditor,
                                  &KMDCalSpanRequest::confirmChangeRecurrenceRule}) {
            prompter->answer(-1);
            confirm();
        }
        ASSERT_EQ(prompter->questions.size(), 7);
        for (const auto &q : prompter->questions)
            for (const QString &text : QStringList{q.message, q.informativeText} + q.buttons) {
                ASSERT_FALSE(text.isEmpty());
                // A text counts as a raw key when the English table has an entry for it with
                // different words. An entry that translates to itself passes.
                EXPECT_FALSE(!en(text).isEmpty() && en(text) != text) << "a raw key is shown: " << text.toStdString();
                if (inGerman) {
                    // A shown text fails if it equals a key's English words although the German
                    // table has different ones. Keys without a German entry, or with the same word
                    // in both languages, are exempt.
                    for (const QString &key : keys)
                        EXPECT_FALSE(text == en(key) && !de(key).isEmpty() && de(key) != en(key))
                            << "English under German: " << text.toStdString();
                }
            }
    }
    // The tests above compare with the bare keys, so no translation may stay installed after this
    // one.
    km::removeTranslations();
    km::test::ScriptedPrompter::uninstall();
}
