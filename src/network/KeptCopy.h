#pragma once

#include <memory>

// A backup copy of a large record that most models never take (a setup holds
// thousands of models; a backup is taken only around a measurement or an
// edit). Nothing is held until it is kept; until then it restores a
// default-made record, as a backup member made with its model did.
template <typename T>
class KeptCopy
{
public:
    KeptCopy() = default;
    KeptCopy (const KeptCopy& other) : kept (other.kept != nullptr ? std::make_unique<T> (*other.kept) : nullptr) {}
    KeptCopy& operator= (const KeptCopy& other)
    {
        if (this != &other)
            kept = other.kept != nullptr ? std::make_unique<T> (*other.kept) : nullptr;
        return *this;
    }

    void keep (const T& live)
    {
        if (kept != nullptr)
            *kept = live;
        else
            kept = std::make_unique<T> (live);
    }
    void restoreInto (T& live) const { live = kept != nullptr ? *kept : T {}; }

private:
    std::unique_ptr<T> kept;
};
