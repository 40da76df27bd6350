#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// A table of values by position in the setup's device list, of a fixed size.
// The device list itself has no such limit, so an index outside the table is
// never read or written: a write there is dropped and a read gives T{}.
template <typename T>
class UnitTable
{
public:
    explicit UnitTable (std::size_t size) : values (size, T {}) {}

    void set (int index, T value)
    {
        if (contains (index))
            values[(std::size_t) index] = value;
    }

    T get (int index) const { return contains (index) ? values[(std::size_t) index] : T {}; }

    void clear() { std::fill (values.begin(), values.end(), T {}); }

    std::size_t size() const { return values.size(); }

    bool contains (int index) const { return index >= 0 && (std::size_t) index < values.size(); }

private:
    std::vector<T> values;
};
