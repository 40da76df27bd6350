#include "ui/AppGlobals.h"
#include "DURe4Zododovuded.h"
#include "InstanceChannel.h"
#include "ShellSignals.h"
#include "XServerAtoms.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new DURe4Zododovuded(); }

// The framework's standard entry, after the single-instance check: a later
// start of the program by the same user asks the running copy to show its
// window and ends.
int main (int argc, char* argv[])
{
    ShellSignals::install();

    const auto folder = InstanceChannel::defaultFolder();
    InstanceChannel channel (folder);

    switch (channel.claim())
    {
        case InstanceChannel::Claim::another:
            if (! InstanceChannel::askRunningCopyToResume (folder, 10000))
            {
                std::cerr << "RNX4 is already running but did not answer." << std::endl;
                return 1;
            }
            std::cout << "RNX4 is already running for this user: handed over to the copy already running, which shows its window." << std::endl;
            return 0;

        case InstanceChannel::Claim::unguarded:
            std::cerr << "RNX4: cannot use " << folder.getFullPathName() << " for the single-instance lock." << std::endl;
            break;

        case InstanceChannel::Claim::first:
            instanceChannel = &channel;
            break;
    }

    // Without DISPLAY there is no display, as for every X program: the
    // framework would fall back to ":0.0" and could open the window on a
    // screen nobody asked for (another session's, another job's server).
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
    {
        std::cerr << "RNX4: no display is available (DISPLAY is not set)." << std::endl;
        instanceChannel = nullptr;
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    XServerAtoms::prepare();
    const int result = juce::JUCEApplicationBase::main (argc, (const char**) argv);
    instanceChannel = nullptr;
    return result;
}
