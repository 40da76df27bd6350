/*
 * Turns the progress file into one status line and a bar position. Each report reads the file
 * afresh and keeps nothing between calls, so the next one can recover from a file caught in
 * mid-write.
 */
#include "LowReachProgress.h"

#include "outside/OutsideJson.h"
#include "outside/OutsideNumber.h"

LowReachProgress LowReachProgress::read (const juce::File& file)
{
    LowReachProgress p;
    juce::var json;
    if (! file.existsAsFile() || OutsideJson::parseFile (file, json).failed() || ! json.isObject())
        return p;
    const auto text = [&json] (const char* name) {
        const auto v = json.getProperty (name, {});
        // A missing key gives an empty string and a number gives its digits.
        return v.isVoid() ? juce::String() : v.toString();
    };
    p.currentStep = text ("CurrentStep");
    if (p.currentStep.isEmpty())
        return p;
    p.hasStep = true;
    p.totalSteps = text ("TotalSteps");
    p.stepName = text ("StepString");
    // 45 becomes about 0.45, as the value passes through float.
    p.fraction = (double) (float) (OutsideNumber::readVar (json.getProperty ("StepPercent", 0.0)) / 100.0);
    return p;
}

void LowReachProgress::report (const juce::File& file, JobProgress& job)
{
    const auto p = read (file);
    if (! p.hasStep)
    {
        job.setStatusMessage (TRANS ("Initializing..."));
        return;
    }
    job.setStatusMessage (TRANS ("Step  ") + p.currentStep + "/" + p.totalSteps + " : " + p.stepName);
    job.setProgress (p.fraction);
}
