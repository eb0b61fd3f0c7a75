// The placeholder of the search field: the kinds of item a search looks in, from the search options.
#pragma once

#include <QString>

class KMSearchHelper
{
public:
    // "Events and Tasks" with the default options; empty when no kind is on.
    static QString SearchFieldPlaceholder();
};
