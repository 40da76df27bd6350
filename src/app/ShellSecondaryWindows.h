#pragma once

#include "ui/WindowWrapper.h"
#include "controller/SecondaryWindows.h"
#include "jobs/OwedSends.h"

// The controller closes the shell's secondary windows (and device call-outs)
// through this before it changes the group or replaces the setup.
class ShellSecondaryWindows : public SecondaryWindows
{
public:
    void closeAll() override { closeAllSecondaryWindows(); }
    bool settle (const std::function<bool()>& stop) override { return OwedSends::waitUntilPaid (stop); }
};
