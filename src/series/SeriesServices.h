// Registers the series area with the store: the process's expander (making the window fetches'
// occurrence operations), the occurrence cache and the span edits (start-up; tests).
#pragma once

class SeriesServices {
public:
    static void registerServices();
};
