#pragma once

#include "JobProgress.h"

#include <cmath>

// A job's progress whose waits are scaled: the measuring windows' tests run
// their runners' long settling waits shortened. Everything else passes through.
class ScaledProgress : public JobProgress
{
public:
    ScaledProgress (JobProgress& j, double s) : job (j), scale (s) {}
    void setProgress (double p) override { job.setProgress (p); }
    void setStatusMessage (const juce::String& text) override { job.setStatusMessage (text); }
    bool wait (int ms) override { return job.wait ((int) std::ceil (ms * scale)); }
    bool stopRequested() const override { return job.stopRequested(); }
    bool handOver() override { return job.handOver(); }

private:
    JobProgress& job;
    const double scale;
};
