#pragma once

#include <string>
#include <vector>

// Real keyboard input through the X server (the XTEST extension), as a user
// types it: the window gets the input focus as a window manager would give
// it on a click, then the keys go down and up in order and back up in reverse.
namespace XKeyboard
{
bool available();
bool focus (void* nativeWindowHandle);
// Key names as X names them ("Control_L", "m", "Up"); one chord.
bool chord (const std::vector<std::string>& keys);
} // namespace XKeyboard
