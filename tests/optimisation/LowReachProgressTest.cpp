/*
 * Writes one progress text per case into a fresh folder, reads it back with LowReachProgress::read
 * and compares the fields. A missing, cut off or oddly shaped file must give a result without a
 * step, not an error.
 */
#include "ScriptFolder.h"
#include "optimisation/LowReachProgress.h"

#include <gtest/gtest.h>

TEST (LowReachProgressTest, StepsAreShownOnlyWithACurrentStep)
{
    struct Case
    {
        const char* json;   // nullptr: no file
        bool hasStep;
        const char* current;
        const char* total;
        const char* name;
        double fraction;
    };
    // Step numbers may come as JSON numbers or strings and are compared as text. A percentage of
    // 35 becomes the fraction 0.35, and a missing one becomes 0. An empty CurrentStep counts as
    // none, even beside a valid percentage.
    const Case cases[] = {
        { R"({"CurrentStep": 2, "TotalSteps": 6, "StepString": "Fitting", "StepPercent": 35})", true, "2", "6", "Fitting", 0.35 },
        { R"({"CurrentStep": "4", "TotalSteps": "6", "StepString": "Smoothing"})", true, "4", "6", "Smoothing", 0.0 },
        { R"({"CurrentStep": 1})", true, "1", "", "", 0.0 },
        { R"({"CurrentStep": "", "TotalSteps": 6, "StepPercent": 50})", false, "", "", "", 0.0 },
        { R"({"TotalSteps": 6, "StepPercent": 50})", false, "", "", "", 0.0 },
        { R"({"CurrentStep": 2, "TotalSteps": 6, "Step)", false, "", "", "", 0.0 },   // caught half written
        { "[1, 2]", false, "", "", "", 0.0 },
        { nullptr, false, "", "", "", 0.0 },
    };
    for (const auto& c : cases)
    {
        ScriptFolder work;
        const auto file = work.folder.getChildFile (LowReachProgress::kFileName);
        if (c.json != nullptr)
            file.replaceWithText (c.json);
        const auto p = LowReachProgress::read (file);
        const juce::String what (c.json != nullptr ? c.json : "no file");
        EXPECT_EQ (p.hasStep, c.hasStep) << what;
        // Without a step the other fields are not checked, so their values in those cases mean
        // nothing.
        if (! c.hasStep)
            continue;
        EXPECT_EQ (p.currentStep, c.current) << what;
        EXPECT_EQ (p.totalSteps, c.total) << what;
        EXPECT_EQ (p.stepName, c.name) << what;
        EXPECT_NEAR (p.fraction, c.fraction, 1e-6) << what;
    }
}
