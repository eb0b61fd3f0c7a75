// What the task views register at start-up: the task row menu as the calendar views' task item
// menu (copies by drop, deletes and duplicates of a calendar view's selection). Main thread.
#pragma once

class TaskViewServices {
public:
    static void registerServices();
};
