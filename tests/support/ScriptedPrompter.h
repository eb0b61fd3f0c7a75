// A prompter that answers alerts from a script: each question, modal or window-modal, takes the
// next answer in order and is recorded; a question with no answer left fails the test and is
// answered -1 (closed without a button). Window-modal answers arrive on a later main-queue turn,
// as the message box's would.
#pragma once

#include "foundation/NSAlertBlocks.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace km::test {

class ScriptedPrompter : public km::AlertPrompter {
public:
    struct Question {
        QString message, informativeText;
        QStringList buttons;
        bool modal = false;
        bool onWindow = false;
        QString suppressionTitle;
    };
    struct Answer {
        int buttonIndex = 0;
        bool suppress = false;
    };

    // Installs a fresh scripted prompter as the process's prompter; uninstall() restores the box.
    static std::shared_ptr<ScriptedPrompter> install();
    static void uninstall();

    // Queues the answer of the next question.
    ScriptedPrompter &answer(int buttonIndex, bool suppress = false);
    // Queues the index of the button with this title in the next question (fails when absent).
    ScriptedPrompter &press(const QString &buttonTitle);

    QMessageBox *present(const km::AlertRequest &request, std::function<void(int)> done) override;
    int runModal(const km::AlertRequest &request, bool *suppressed) override;
    void beep() override { ++beeps; }

    QList<Question> questions;
    int beeps = 0;
    // Answers still queued.
    qsizetype pendingAnswers() const { return m_answers.size(); }
    // "message | button, button" of each question, for table comparisons.
    QStringList transcript() const;

private:
    struct Scripted {
        Answer answer;
        QString title; // press(): looked up in the question's buttons
    };
    Answer take(const km::AlertRequest &request, bool modal);
    QList<Scripted> m_answers;
};

} // namespace km::test
