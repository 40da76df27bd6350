#include "DialogWork.h"

#include <system_error>
#include <thread>

void DialogWork::beside (std::function<void()> job)
{
    try
    {
        std::thread (std::move (job)).detach();
    }
    catch (const std::system_error& e)
    {
        // No answer comes: the dialog says the folder does not answer.
        juce::Logger::writeToLog (juce::String ("File dialog: no thread for a file-system call: ") + e.what());
    }
}
