#pragma once

#include <juce_core/juce_core.h>

// The user's logon name and home folder as the system's user database has
// them. The lookup is the re-entrant one: the plain one hands every caller
// the same static record, and the start-up worker (the cloud's anonymous
// account), the task thread (a calibration's stamp) and a job ask at once.
namespace SystemUser
{
    // "USER" from the environment, else the database's name; empty if neither.
    juce::String logonName();
    // The database's home folder; empty when it has none or it is not absolute.
    juce::String homeFolder();
}
