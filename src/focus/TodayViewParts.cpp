/*
 * Holds the single registry of makers, created on first use.
 */
#include "focus/TodayViewParts.h"

TodayViewParts &TodayViewParts::shared()
{
    static TodayViewParts parts;
    return parts;
}
