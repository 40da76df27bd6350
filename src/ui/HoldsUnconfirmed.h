#pragma once

// A page that may hold in the setup what the user has not confirmed (a
// measurement's result): a leaving action (an open, New, the cloud's open)
// closes it first while it does, so its close gives back what it changed
// before the setup left is saved.
class HoldsUnconfirmed
{
public:
    virtual ~HoldsUnconfirmed() = default;
    virtual bool holdsUnconfirmed() const = 0;
};
