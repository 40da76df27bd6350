// The places beside the file dialog's list: each folder once, under its
// first place, the purpose's own places after "Setup Files", and a place
// that is no folder left out.
#include "ui/FileDialogPlaces.h"

#include <gtest/gtest.h>

TEST (FileDialogPlaces, EachFolderIsOfferedOnceUnderItsFirstPlace)
{
    // TemporaryFile only picks a free path; creating the nested folders below also creates this
    // one, so Home is a real folder by the time the list is built.
    juce::TemporaryFile t;
    const auto home = t.getFile();
    const auto setupFiles = home.getChildFile ("Documents/Varkelo/RNX4/Setup Files");
    const auto archiv = setupFiles.getChildFile ("Archiv");
    const auto old = home.getChildFile ("Documents/Varkelo/RNXv3/Setup Files");
    ASSERT_TRUE (archiv.createDirectory());
    ASSERT_TRUE (old.createDirectory());
    // The lookup answers HOME with the temporary folder and any other name with an empty string,
    // so what it is asked for never comes from the machine's own environment.
    const Folders folders ([home] (const juce::String& n) { return n == "HOME" ? home.getFullPathName() : juce::String(); });
    const auto h = home.getFullPathName(), s = setupFiles.getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray recent;
        std::vector<FileDialogPlaces::Place> own;
        juce::StringArray labels;
    };
    // Recent folders come last, after "/". In the second row four spellings add one place: the
    // first two are Home and Setup Files, the last is the "/" already listed, and the path through
    // ".." is Archiv.
    const std::vector<Case> cases = {
        { "recent folders that are Home and Setup Files", { h, s, archiv.getFullPathName() }, {}, { "Home", "Setup Files", "/", "Archiv" } },
        { "the same folders spelt otherwise", { h + "/", s + "/./", archiv.getFullPathName() + "/../Archiv", "/" }, {},
          { "Home", "Setup Files", "/", "Archiv" } },
        { "a recent folder twice", { archiv.getFullPathName(), archiv.getFullPathName() }, {}, { "Home", "Setup Files", "/", "Archiv" } },
        { "a recent folder that is gone", { h + "/gone" }, {}, { "Home", "Setup Files", "/" } },
        { "the Import's own place, and again as a recent folder", { old.getFullPathName() },
          { { "RNX3 Setup Files", old, FileDialogPlaces::Kind::standard } }, { "Home", "Setup Files", "RNX3 Setup Files", "/" } },
        { "an own place that is no folder", {}, { { "RNX3 Setup Files", home.getChildFile ("none"), FileDialogPlaces::Kind::standard } },
          { "Home", "Setup Files", "/" } },
    };
    for (const auto& c : cases)
    {
        juce::StringArray labels;
        for (const auto& p : FileDialogPlaces::list (folders, {}, c.recent, c.own))
            labels.add (p.label);
        // The arrays are compared whole, so a wrong order fails as surely as a missing or doubled
        // place.
        EXPECT_EQ (labels, c.labels) << c.what;
    }
    // The folder is not empty, so the temporary file's own destructor could not remove it.
    home.deleteRecursively();
}
