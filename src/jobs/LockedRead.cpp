#include "LockedRead.h"

#include "ControllerTasks.h"
#include "controller/FrameLock.h"

bool readUnderLock (std::mutex* controllerLock, std::function<void()> read, std::function<void()> then)
{
    if (controllerLock == nullptr)
    {
        read();
        then();
        return true;
    }
    if (auto lock = lockWithinAFrame (*controllerLock); lock.owns_lock())
    {
        read();
        lock.unlock();
        then();
        return true;
    }
    ControllerTasks::Options options;
    options.lock = controllerLock;
    ControllerTasks::shared().post (std::move (read), std::move (then), options);
    return false;
}
