#pragma once

#include "ui/WindowWrapper.h"
#include "controller/SecondaryWindows.h"

// The controller closes the shell's secondary windows (and device call-outs)
// through this before it changes the group or replaces the setup.
class ShellSecondaryWindows : public SecondaryWindows
{
public:
    void closeAll() override { closeAllSecondaryWindows(); }
};
