#pragma once

#include "cloud/HttpClient.h"
#include "ui/JobWindow.h"

#include <functional>

// A cloud transfer in the job window: the job reports its steps as status
// texts and its exchanges look at an HttpAbort, which Cancel (or the shutdown)
// sets, so the exchange in progress gives up at once.
namespace CloudProgressWindow
{
using Status = std::function<void (const juce::String&)>;
using Job = std::function<juce::String (const Status& status, HttpAbort& abort)>;

struct Options
{
    juce::String title;
    bool withBar = true;   // a busy bar
    bool withCancel = false;
};

// Opens the window and starts the job (message thread).
JobWindow* launch (Options options, Job job, JobWindow::Done done);

// The transfer window opened last that is still running; tests reach it here.
inline JobWindow* latest() { return JobWindow::latest(); }
} // namespace CloudProgressWindow
