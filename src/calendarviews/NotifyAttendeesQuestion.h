// Whether to tell the attendees of a changed or deleted meeting: 9000 send, 9001 cancel, 9002
// don't send. Asked modally through the prompter; the invitations subsystem may replace it.
#pragma once

#include <functional>

class NotifyAttendeesQuestion {
public:
    static constexpr int kSend = 9000;
    static constexpr int kCancel = 9001;
    static constexpr int kDontSend = 9002;
    static constexpr int kDeletion = 2;

    static int askIfAttendeesShouldBeNotified(int changeType);
    // Null restores the built-in question.
    static void setQuestion(std::function<int(int changeType)> question);
};
