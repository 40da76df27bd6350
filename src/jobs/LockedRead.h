#pragma once

#include <functional>
#include <mutex>

// A read a view on the message thread needs the controller's lock for, and
// what it does with the result: both at once when the lock comes free within
// a frame (lockWithinAFrame), else the read runs on the pages' task thread
// holding the lock (after the work queued there) and `then` follows on the
// message thread when it is back. `read` keeps what it found where `then`
// finds it (a shared copy): `then` runs without the lock, so it checks the
// setup's generation before it touches a unit. While an earlier read sent
// beside has not had its follow-up, a new one goes beside too, behind it:
// the follow-ups run in the order the reads were asked for (clicks act in
// click order). Message thread. No lock (no controller): both at once. True
// when both ran before the call returned.
bool readUnderLock (std::mutex* controllerLock, std::function<void()> read, std::function<void()> then);
