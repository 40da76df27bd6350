/*
 * Turns a part number into extra exclusions on the GoogleTest filter. The two options are taken
 * out of argv, the list is split at ',' into parts and at ':' into patterns, and each registered
 * test is matched by its source file to the part that owns it. Tests of another owner are added to
 * the negative side of the filter, so a filter already given keeps its effect. The tests must be
 * registered before select runs, and it must run before they are started, since it walks the
 * framework's own list of suites.
 */
#include "TestParts.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <cstring>
#include <vector>

namespace
{
// Keeps empty pieces: "a::b" gives "a", "" and "b", and an empty text gives one empty piece. That
// is how select notices a stray separator or an empty list.
std::vector<std::string> split (const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;)
    {
        const auto end = text.find (separator, start);
        pieces.push_back (text.substr (start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// Takes "--name=value" out of argv; false when it is not there.
bool takeOption (int& argc, char** argv, const char* name, std::string& value)
{
    const auto prefix = std::string ("--") + name + "=";
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp (argv[i], prefix.c_str(), prefix.size()) != 0)
            continue;
        // Copied into the string before the shift below overwrites argv[i].
        value = argv[i] + prefix.size();
        // The last step copies argv[argc], the null pointer that ends argv, so the shortened array
        // still ends in one.
        for (int j = i; j < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}
} // namespace

namespace TestParts
{
std::string relativeSource (const std::string& file)
{
    static const std::string folder = "/app/gui/";
    // The last match counts, so a checkout that itself lies below another such folder still gives
    // the short path. A path without the folder comes back whole.
    const auto at = file.rfind (folder);
    return at == std::string::npos ? file : file.substr (at + folder.size());
}

bool select (int& argc, char** argv, std::string& error)
{
    std::string listed, chosen;
    // Both are taken before either is judged, so neither stays in argv when only one was given.
    const bool hasParts = takeOption (argc, argv, "rnx_parts", listed);
    const bool hasPart = takeOption (argc, argv, "rnx_part", chosen);
    if (! hasParts && ! hasPart)
        return true;
    if (! hasParts || ! hasPart)
    {
        error = "--rnx_parts and --rnx_part go together";
        return false;
    }

    std::vector<std::vector<std::string>> parts;
    for (const auto& part : split (listed, ','))
    {
        parts.push_back (split (part, ':'));
        for (const auto& pattern : parts.back())
            if (pattern.empty())
            {
                error = "an empty pattern in --rnx_parts=" + listed;
                return false;
            }
    }
    // The order matters: std::stoul runs only on one to three digits, so it can neither throw nor
    // overflow. With two parts listed, 0, 1 and 2 pass, and 2 means the tests that no part lists.
    if (chosen.empty() || chosen.size() > 3 || chosen.find_first_not_of ("0123456789") != std::string::npos
        || std::stoul (chosen) > parts.size())
    {
        error = "--rnx_part=" + chosen + " is not a part from 0 to " + std::to_string (parts.size());
        return false;
    }
    const auto index = std::stoul (chosen);

    // One mark for each pattern of the part run. It is empty for the unlisted tests, so the check
    // for unused patterns after the loop then has nothing to do.
    std::vector<bool> patternUsed (index < parts.size() ? parts[index].size() : 0, false);
    std::string excluded;
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s)
    {
        const auto& suite = *unit.GetTestSuite (s);
        // A suite left out whole is one pattern: the filter the framework
        // prints stays short.
        std::string suiteExcluded;
        int suiteExcludedCount = 0;
        for (int t = 0; t < suite.total_test_count(); ++t)
        {
            const auto& test = *suite.GetTestInfo (t);
            const auto source = relativeSource (test.file());
            const auto name = std::string (suite.name()) + "." + test.name();
            // parts.size() stands for "no owner yet". It is also the index that asks for the
            // unlisted tests, so one comparison with index serves both cases.
            size_t owner = parts.size();
            for (size_t p = 0; p < parts.size(); ++p)
                for (size_t k = 0; k < parts[p].size(); ++k)
                {
                    if (::fnmatch (parts[p][k].c_str(), source.c_str(), FNM_PATHNAME) != 0)
                        continue;
                    // Two patterns of the same part may match one file. An overlap between parts
                    // is an error whichever part is run.
                    if (owner != parts.size() && owner != p)
                    {
                        error = name + " (" + source + ") is in part " + std::to_string (owner) + " and part "
                              + std::to_string (p) + ": it would run twice";
                        return false;
                    }
                    owner = p;
                    if (p == index)
                        patternUsed[k] = true;
                }
            if (owner != index)
            {
                suiteExcluded += (suiteExcluded.empty() ? "" : ":") + name;
                ++suiteExcludedCount;
            }
        }
        if (suiteExcludedCount == 0)
            continue;
        if (suiteExcludedCount == suite.total_test_count())
            suiteExcluded = std::string (suite.name()) + ".*";
        excluded += (excluded.empty() ? "" : ":") + suiteExcluded;
    }
    for (size_t k = 0; k < patternUsed.size(); ++k)
        if (! patternUsed[k])
        {
            error = "the pattern " + parts[index][k] + " of part " + chosen + " matches no test's source file";
            return false;
        }

    if (! excluded.empty())
    {
        std::string filter = GTEST_FLAG_GET (filter);
        // The first '-' in a filter starts its exclusions, and later ones are joined with ':'. So
        // "*" becomes "*-A.*:B.x", and "A.*-A.slow" becomes "A.*-A.slow:B.*".
        filter += (filter.find ('-') == std::string::npos ? "-" : ":") + excluded;
        GTEST_FLAG_SET (filter, filter);
    }
    return true;
}
} // namespace TestParts
