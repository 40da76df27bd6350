#pragma once

#include <functional>

// The open secondary windows of the application shell. closeAll deletes every
// one of them and empties the list; it runs on the message thread only, and
// never waits there for the controller's lock: what a window still has to
// send when it goes (the give-back of an edit nobody confirmed) is queued
// beside. settle waits, off the message thread and without the controller's
// lock, until that has reached the units; false, at once, when `stop` says so.
class SecondaryWindows
{
public:
    virtual ~SecondaryWindows() = default;
    virtual void closeAll() = 0;
    virtual bool settle (const std::function<bool()>& stop)
    {
        (void) stop;
        return true;
    }
};
