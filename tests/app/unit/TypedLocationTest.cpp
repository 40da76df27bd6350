// A path typed into the file dialog: only "~" and "~/..." are the home
// folder; "~name" is a name in the folder shown, as any other text that does
// not begin with "/", taken as typed.
#include "ui/TypedLocation.h"

#include <gtest/gtest.h>

TEST (TypedLocation, OnlyTildeAndTildeSlashAreHomeAndEveryOtherTextIsReadFromTheFolderShown)
{
    const auto shown = juce::File ("/srv/Setup Files");
    const auto home = juce::File ("/home/tester");
    struct Case
    {
        const char* typed;
        const char* target;   // nullptr: nothing to follow
        // True where the text itself can only mean a folder, as with a closing slash: ~root and
        // ~root/ lead to the same path but differ here.
        bool folder;
    };
    // Spaces at either end belong to the name, yet a text of nothing but spaces is as good as
    // empty. Repeated slashes and .. steps are resolved: Archiv/../alpha.kvo ends in the folder
    // shown.
    const Case cases[] = {
        { "~", "/home/tester", true },
        { "~/", "/home/tester", true },
        { "~/Archiv", "/home/tester/Archiv", false },
        { "~/~b.kvo", "/home/tester/~b.kvo", false },
        { "~a.kvo", "/srv/Setup Files/~a.kvo", false },
        { "~b", "/srv/Setup Files/~b", false },
        { "~root", "/srv/Setup Files/~root", false },
        { "~root/", "/srv/Setup Files/~root", true },
        { "~root/x.kvo", "/srv/Setup Files/~root/x.kvo", false },
        { "Archiv/~c.kvo", "/srv/Setup Files/Archiv/~c.kvo", false },
        { "/~d", "/~d", false },
        { "alpha.kvo", "/srv/Setup Files/alpha.kvo", false },
        { " Regie.kvo", "/srv/Setup Files/ Regie.kvo", false },
        { "Regie.kvo ", "/srv/Setup Files/Regie.kvo ", false },
        { "Archiv/../alpha.kvo", "/srv/Setup Files/alpha.kvo", false },
        { "..", "/srv", true },
        { "/", "/", true },
        { "//srv//x/", "/srv/x", true },
        { "", nullptr, false },
        { "   ", nullptr, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto l = TypedLocation::of (c.typed, shown, home);
        // Validity is settled first, because a text with nothing to follow has no target to
        // compare.
        ASSERT_EQ (l.valid, c.target != nullptr);
        if (c.target == nullptr)
            continue;
        EXPECT_EQ (l.target.getFullPathName(), juce::String (c.target));
        EXPECT_EQ (l.folderAsked, c.folder);
    }
}

// An empty result means that the path has no canonical form, which holds for ~/a too, as no home
// folder is filled in here. A .. step at the root stays at the root, and /a/b/../c/. loses b and
// the closing dot to become /a/c.
TEST (TypedLocation, ACanonicalPathHasNoDotStepsAndOnlyAbsolutePathsHaveOne)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/a/b/../c/.", "/a/c" },
        { "/a//b/", "/a/b" },
        { "/..", "/" },
        { "/", "/" },
        { "/srv/~x/..", "/srv" },
        { "~/a", "" },
        { "a/b", "" },
        { "", "" },
    };
    for (const auto& [path, canonical] : cases)
        EXPECT_EQ (TypedLocation::canonical (path), juce::String (canonical)) << path;
}
