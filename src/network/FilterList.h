#pragma once

#include "Filter.h"

#include <memory>
#include <vector>

// A model's display filters: a list that is read, copied and replaced whole,
// never changed in place. Every model of a family starts with the same list
// and a setup file makes thousands of models, so the list is shared between
// its copies instead of copied filter by filter.
class FilterList
{
public:
    FilterList() = default;
    explicit FilterList (std::shared_ptr<const std::vector<Filter>> shared) : list (std::move (shared)) {}
    FilterList& operator= (std::vector<Filter> own)
    {
        list = std::make_shared<const std::vector<Filter>> (std::move (own));
        return *this;
    }

    size_t size() const { return list != nullptr ? list->size() : 0; }
    bool empty() const { return size() == 0; }
    const Filter& operator[] (size_t i) const { return (*list)[i]; }
    const Filter* begin() const { return list != nullptr ? list->data() : nullptr; }
    const Filter* end() const { return list != nullptr ? list->data() + list->size() : nullptr; }
    std::vector<Filter> toVector() const { return { begin(), end() }; }

private:
    std::shared_ptr<const std::vector<Filter>> list;
};
