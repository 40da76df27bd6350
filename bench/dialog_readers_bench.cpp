// The file dialog's readers of outside text, on the worst inputs met so far
// (both ran as the dialog opened, on the message thread):
//   RecentFoldersRead: the recent folders of a settings value of 5,000 lines
//     (distinct folders, and one folder 5,000 times)
//   MountTableRead: 1 MiB of mount table in lines without a space, and 1 MiB of
//     ordinary lines of disks that are not the user's
// Each is bounded and linear: the times should not grow with the input
// past its bound.
#include "outside/MountTable.h"
#include "ui/FileDialogMemory.h"

#include <benchmark/benchmark.h>

namespace
{
void RecentFoldersRead (benchmark::State& state)
{
    juce::String stored;
    for (int i = 0; i < 5000; ++i)
        stored << (state.range (0) == 0 ? "/home/tester/Setup Files/Archiv " + juce::String (i) : juce::String ("/home/tester/same")) << "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize (FileDialogMemory::recentIn (stored));
    state.SetLabel (state.range (0) == 0 ? "5,000 distinct lines" : "one folder 5,000 times");
}

void MountTableRead (benchmark::State& state)
{
    std::string table;
    const std::string line = state.range (0) == 0 ? std::string (40, 'x') : "tmpfs /run/user/1000/a tmpfs rw 0 0";
    while (table.size() + line.size() + 1 <= MountTable::maxBytes)
        table += line + "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize (MountTable::userDisksIn (table));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) table.size());
    state.SetLabel (state.range (0) == 0 ? "1 MiB of lines without a space" : "1 MiB of other disks");
}
} // namespace

BENCHMARK (RecentFoldersRead)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (MountTableRead)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
