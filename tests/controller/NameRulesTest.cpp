#include "RawText.h"
#include "calibration/CalibrationFileOps.h"
#include "cloud/CloudSetupArchive.h"
#include "controller/NameRules.h"

#include <gtest/gtest.h>

TEST (IsValidName, AcceptsPlainNamesAndRejectsWhatCannotBeAFolderName)
{
    struct Case { juce::String name; bool valid; };
    const Case cases[] {
        { "Studio A", true },
        { "Mix room (2)", true },
        { "left-right_5.1", true },
        { juce::CharPointer_UTF8 ("Sal\xc3\xb3n \xe6\x98\xa0\xe7\x94\xbb"), true },
        { ".hidden", true },
        { "a", true },
        { "", false },
        { " lead", false },
        { "trail ", false },
        { "\ttab", false },
        { "line\n", false },
        { "cr\r", false },
        { "in\tside", false },         // a control character inside
        { "bell\x07", false },
        { "del\x7f", false },
        { ".", false },
        { "..", false },
        { "....", false },
        { "a/b", false },
        { "a#b", false },
        { juce::String::repeatedString ("n", maxNameBytes), true },
        { juce::String::repeatedString ("n", maxNameBytes + 1), false },
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\x98\xa0"), maxNameBytes / 3 + 1), false },
        // A name from a file or a reply whose bytes are not strict UTF-8,
        // although the framework reads characters the rules take.
        { sim::overlong ("Studio", 2), false },
        { sim::overlong ("Studio", 3), false },
        { sim::overlong ("Studio", 4), false },
        { sim::rawText ("Studio\xE4\xB8"), false },   // a sequence cut at the end (read as U+0138)
        { sim::rawText ("Stu\xAD" "dio"), false },     // a continuation byte alone (read as "-")
    };
    for (auto& c : cases)
        EXPECT_EQ (isValidName (c.name), c.valid) << "\"" << c.name.toStdString() << "\"";

    // Each of the 21 characters alone makes a name invalid.
    const juce::String forbidden ("\\/:*?|<>\"#%&{}$!'@+=`");
    ASSERT_EQ (forbidden.length(), 21);
    for (int i = 0; i < forbidden.length(); ++i)
        EXPECT_FALSE (isValidName ("set" + forbidden.substring (i, i + 1) + "up")) << forbidden[i];
}

// What the program names for itself beside setup and group names (a folder
// being filled, the old one put aside, the local setup aside while the
// cloud's is unpacked) is no name a user, a setup file or the cloud can give:
// a group or setup of that name would otherwise meet the program's own files.
TEST (IsValidName, TheProgramsOwnNamesBesideOutsideNamesAreNeverValid)
{
    for (const char* own : { CalibrationFileOps::kStagedResultsName, CalibrationFileOps::kPreviousResultsName,
                             CloudSetupArchive::kAsideSetupName, CloudSetupArchive::kAsideDataName })
    {
        EXPECT_FALSE (isValidName (own)) << own;
        // Beside an archive's "N.kvo" and "_N", whatever N is.
        EXPECT_FALSE (juce::String (own).endsWith (".kvo") || juce::String (own).startsWith ("_")) << own;
    }
}
