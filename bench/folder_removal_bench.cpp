// A group's data folder removed (a group's Delete, a copy's leftovers):
// a measured room's folder holds thousands of files.
//
// BM_RemoveFolderOf20000Files: 20 folders of 1,000 small files each, removed
// by the program's own removal (its "files_per_s"; for a comparison, the
// same folder takes about a third of a second with `rm -rf` on a quiet disk).
#include "outside/FolderRemoval.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string makeFolder (const std::string& top, int folders, int filesEach)
{
    ::mkdir (top.c_str(), 0700);
    for (int f = 0; f < folders; ++f)
    {
        const auto folder = top + "/Take " + std::to_string (f);
        ::mkdir (folder.c_str(), 0700);
        for (int i = 0; i < filesEach; ++i)
        {
            const auto file = folder + "/Measurement " + std::to_string (i) + ".frd";
            const int fd = ::open (file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
            if (fd >= 0)
            {
                (void) ::write (fd, "20 0 0\n", 7);
                ::close (fd);
            }
        }
    }
    return top;
}

void BM_RemoveFolderOf20000Files (benchmark::State& state)
{
    const auto top = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("rnx-bench-removal-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                         .getFullPathName()
                         .toStdString();
    bool allGone = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        makeFolder (top, 20, 1000);
        state.ResumeTiming();
        allGone = FolderRemoval::remove (top).removed() && allGone;
    }
    if (! allGone)
        state.SkipWithError ("something stayed");
    state.counters["files_per_s"] = benchmark::Counter (20000.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_RemoveFolderOf20000Files)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
} // namespace
