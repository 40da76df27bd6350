#include "DialogWork.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace
{
std::atomic<int> jobsRunning { 0 };
}

void DialogWork::beside (std::function<void()> job)
{
    ++jobsRunning;
    try
    {
        // The count goes down once the job has returned: after its last
        // file-system call and after it posted its answer.
        std::thread ([j = std::move (job)]() mutable {
            j();
            j = nullptr;   // what it holds goes first
            --jobsRunning;
        }).detach();
    }
    catch (const std::system_error& e)
    {
        --jobsRunning;
        // No answer comes: the dialog says the folder does not answer.
        juce::Logger::writeToLog (juce::String ("File dialog: no thread for a file-system call: ") + e.what());
    }
}

int DialogWork::running()
{
    return jobsRunning.load();
}
