#include "OwedSends.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace OwedSends
{
namespace
{
std::mutex lock;
std::condition_variable paid;
int count = 0;
} // namespace

std::shared_ptr<void> owe()
{
    {
        std::lock_guard<std::mutex> g (lock);
        ++count;
    }
    return std::shared_ptr<void> (nullptr, [] (void*) {
        {
            std::lock_guard<std::mutex> g (lock);
            --count;
        }
        paid.notify_all();
    });
}

int owed()
{
    std::lock_guard<std::mutex> g (lock);
    return count;
}

bool waitUntilPaid (const std::function<bool()>& stop)
{
    std::unique_lock<std::mutex> g (lock);
    while (count > 0)
    {
        if (stop && stop())
            return false;
        // Woken at once when the last job is paid; the bound only lets `stop` be seen.
        paid.wait_for (g, std::chrono::milliseconds (20));
    }
    return true;
}
} // namespace OwedSends
