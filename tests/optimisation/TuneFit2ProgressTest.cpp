/*
 * Feeds TuneFit2Progress::report one status file per case and checks what a RecordingProgress
 * received. Each call must send exactly one status text, while the bar moves only for some states.
 */
#include "RecordingProgress.h"
#include "ScriptFolder.h"
#include "optimisation/TuneFit2Progress.h"

#include <gtest/gtest.h>

TEST (TuneFit2ProgressTest, TheDescriptionIsShownAndTheStateMovesTheBar)
{
    struct Case
    {
        const char* json;   // nullptr: no file
        const char* shown;
        double bar;         // -1: left where it was
    };
    // States 1, 2, 3 and 5 set the bar to 0.43, 0.46, 0.50 and 0.56, whether given as text or
    // number; state 6 leaves it alone. A cut off file shows an empty text, a missing one
    // "Initializing...".
    const Case cases[] = {
        { R"({"status":{"currentstate":"1","description":"Reading"}})", "Reading", 0.43 },
        { R"({"status":{"currentstate":3,"description":"Fitting"}})", "Fitting", 0.50 },
        { R"({"status":{"currentstate":"5","description":"Done"}})", "Done", 0.56 },
        { R"({"status":{"currentstate":"6","description":"Reporting"}})", "Reporting", -1 },
        { R"({"status":{"currentstate":"2"}})", "", 0.46 },
        { R"({"status":{"currentstate":"2","descr)", "", -1 },   // caught half written
        { nullptr, "Initializing...", -1 },
    };
    for (const auto& c : cases)
    {
        ScriptFolder work;
        const auto file = work.folder.getChildFile ("tornx.json");
        if (c.json != nullptr)
            file.replaceWithText (c.json);
        RecordingProgress progress;
        TuneFit2Progress::report (file, progress);
        // Must stop the test on failure, since the next line reads the first element.
        ASSERT_EQ (progress.statuses.size(), 1u);
        EXPECT_EQ (progress.statuses[0], c.shown) << (c.json != nullptr ? c.json : "no file");
        // A negative bar stands for no progress call at all, not for a value reported.
        if (c.bar < 0)
            EXPECT_TRUE (progress.progress.empty()) << (c.json != nullptr ? c.json : "no file");
        else
            EXPECT_EQ (progress.progress, std::vector<double> ({ c.bar }));
    }
}
