#pragma once

#include "Filter.h"

#include <memory>
#include <vector>

// A model's display list of filters. Every model of a class starts with the
// same list and most keep it unchanged, while a large setup holds thousands
// of models: copies share one list instead of each holding its own. The list
// is read only; a model that needs another one assigns it whole.
class FilterList
{
public:
    FilterList() = default;
    // A list of its own (copies of this FilterList share it).
    explicit FilterList (std::vector<Filter> list);

    std::size_t size() const { return list != nullptr ? list->size() : 0; }
    bool empty() const { return size() == 0; }
    const Filter& operator[] (std::size_t i) const { return (*list)[i]; }
    const std::vector<Filter>& items() const;
    std::vector<Filter>::const_iterator begin() const { return items().begin(); }
    std::vector<Filter>::const_iterator end() const { return items().end(); }

private:
    std::shared_ptr<const std::vector<Filter>> list;
};
