#pragma once

#include "HangLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

// Spins (without delivering messages) until `reached` holds; one that does
// not come within the hang limit fails the test, naming `what`, and the
// caller goes on.
inline void waitWithin (const std::function<bool()>& reached, const char* what)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds (kHangLimitMs);
    while (! reached())
    {
        if (std::chrono::steady_clock::now() >= limit)
        {
            ADD_FAILURE() << what << " did not come within " << kHangLimitMs << " ms";
            return;
        }
        std::this_thread::yield();
    }
}
