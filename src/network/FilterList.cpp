/*
 * Makes shared lists, leaving the pointer null for an empty vector, which items() then covers.
 */
#include "FilterList.h"

FilterList::FilterList (std::vector<Filter> l)
{
    if (! l.empty())
        list = std::make_shared<const std::vector<Filter>> (std::move (l));
}

const std::vector<Filter>& FilterList::items() const
{
    static const std::vector<Filter> none;
    return list != nullptr ? *list : none;
}
