#include "LockedRead.h"

#include "ControllerTasks.h"
#include "controller/FrameLock.h"

#include <memory>

namespace
{
// Alive while a read sent beside has not had its follow-up yet (its
// follow-up holds it; message thread). A read asked for meanwhile goes
// beside too, behind it, so the follow-ups come in the order asked: a read
// that found the lock free never acts before an earlier one that did not.
std::weak_ptr<int>& readBesideOnItsWay()
{
    static std::weak_ptr<int> pending;
    return pending;
}
} // namespace

bool readUnderLock (std::mutex* controllerLock, std::function<void()> read, std::function<void()> then)
{
    if (controllerLock == nullptr)
    {
        read();
        then();
        return true;
    }
    auto& onItsWay = readBesideOnItsWay();
    if (onItsWay.expired())
        if (auto lock = lockWithinAFrame (*controllerLock); lock.owns_lock())
        {
            read();
            lock.unlock();
            then();
            return true;
        }
    // Held by the follow-up until it has run (or is dropped unrun).
    auto token = std::make_shared<int> (0);
    onItsWay = token;
    ControllerTasks::Options options;
    options.lock = controllerLock;
    ControllerTasks::shared().post (
        std::move (read),
        [token, then = std::move (then)]() mutable {
            if (then != nullptr)
                then();
            token.reset();
        },
        options);
    return false;
}
