/*
 * Checks the two conversions between task priorities and iCalendar priorities, first each
 * direction by table and then both in sequence, so that writing a priority and reading it back
 * loses nothing.
 */
#include "model/KMCalTaskICalPriority.h"

#include <gtest/gtest.h>

namespace
{

TEST(TaskICalPriorityTest, WritesValuesInsideTheStandardRange)
{
    // Task values off the scale, such as 2, -1 and 16, are written as 0.
    const struct {
        qint64 task;
        int ical;
    } cases[] = {{0, 0}, {1, 1}, {5, 3}, {10, 5}, {15, 9}, {2, 0}, {-1, 0}, {16, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(icalPriorityForTaskPriority(c.task), c.ical) << c.task;
}

TEST(TaskICalPriorityTest, ReadsEveryPriorityBackToATaskPriority)
{
    // Ranges collapse: 2 to 4 give 5, and 6 to 9 give 15. The values 10 and 15 are taken as they
    // are, while 11 gives 0.
    const struct {
        int ical;
        qint64 task;
    } cases[] = {{0, 0},  {1, 1},   {2, 5},   {3, 5},  {4, 5},  {5, 10},  {6, 15},  {7, 15},
                 {8, 15}, {9, 15},  {10, 10}, {15, 15}, {11, 0}, {-1, 0}, {100, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(taskPriorityForICalPriority(c.ical), c.task) << c.ical;
}

TEST(TaskICalPriorityTest, TaskPrioritiesSurviveTheRoundTrip)
{
    // For example, 5 is written as 3 and read back as 5.
    for (qint64 p : {0, 1, 5, 10, 15})
        EXPECT_EQ(taskPriorityForICalPriority(icalPriorityForTaskPriority(p)), p) << p;
}

} // namespace
