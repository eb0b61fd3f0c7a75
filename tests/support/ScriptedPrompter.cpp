/*
 * Plays queued answers back to alert questions. answer() and press() append to the script, and
 * both present() and runModal() go through take(), which records the question and consumes one
 * entry.
 */
#include "support/ScriptedPrompter.h"

#include "platform/base/MainQueue.h"

#include <gtest/gtest.h>

namespace km::test {

std::shared_ptr<ScriptedPrompter> ScriptedPrompter::install()
{
    auto prompter = std::make_shared<ScriptedPrompter>();
    km::setAlertPrompter(prompter);
    return prompter;
}

void ScriptedPrompter::uninstall() { km::setAlertPrompter(nullptr); }

ScriptedPrompter &ScriptedPrompter::answer(int buttonIndex, bool suppress)
{
    m_answers.append({{buttonIndex, suppress}, QString()});
    return *this;
}

// The title must not be a null string: take() reads that as the mark of an entry queued by
// answer().
ScriptedPrompter &ScriptedPrompter::press(const QString &buttonTitle)
{
    m_answers.append({{}, buttonTitle});
    return *this;
}

ScriptedPrompter::Answer ScriptedPrompter::take(const km::AlertRequest &request, bool modal)
{
    // Recorded before the script is consulted, so unexpected questions show in the transcript too.
    questions.append({request.message, request.informativeText, request.buttons, modal, !request.window.isNull(),
                      request.suppressionTitle});
    if (m_answers.isEmpty()) {
        ADD_FAILURE() << "unexpected question: " << request.message.toStdString() << " / "
                      << request.informativeText.toStdString();
        return {-1, false};
    }
    const Scripted next = m_answers.takeFirst();
    if (next.title.isNull())
        return next.answer;
    // With buttons "OK" and "Cancel", pressing "Cancel" gives 1; an absent title fails the test
    // and gives -1.
    const int index = int(request.buttons.indexOf(next.title));
    if (index < 0)
        ADD_FAILURE() << "no button \"" << next.title.toStdString() << "\" in: " << request.message.toStdString()
                      << " [" << request.buttons.join(QStringLiteral(", ")).toStdString() << "]";
    return {index, false};
}

QMessageBox *ScriptedPrompter::present(const km::AlertRequest &request, std::function<void(int)> done)
{
    // The answer is taken now, so the script follows the order of the questions, not that of the
    // callbacks.
    const Answer a = take(request, false);
    km::MainQueue::async([done = std::move(done), index = a.buttonIndex] { done(index); });
    return nullptr;
}

int ScriptedPrompter::runModal(const km::AlertRequest &request, bool *suppressed)
{
    const Answer a = take(request, true);
    // Written only if the alert has a suppression title; otherwise the caller's value stays as it
    // was.
    if (suppressed && !request.suppressionTitle.isNull())
        *suppressed = a.suppress;
    return a.buttonIndex;
}

QStringList ScriptedPrompter::transcript() const
{
    QStringList lines;
    for (const Question &q : questions)
        lines << q.message + QStringLiteral(" | ") + q.buttons.join(QStringLiteral(", "));
    return lines;
}

} // namespace km::test
