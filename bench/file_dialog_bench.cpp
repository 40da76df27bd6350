// The file dialog on a large folder (needs an X server: run under xvfb-run).
//
// BM_FileDialogShowsLargeFolder: a folder of 20,000 setups (and 200
//   subfolders) shown in the program's own file dialog: listed by raw names
//   (FolderListing), sorted (folders first, natural order without case) and
//   painted once: read and sorted beside the message thread, shown on it.
//   Target: within 1.3 times the listing alone.
//     show_ms    the listing, the order and the first paint
//     floor_ms   FolderListing::of alone on the same folder, timed beside
//                each step: the file system's part
//     vs_floor   show_ms over floor_ms: what the dialog adds to the listing
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "ui/SetupFileBrowser.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
void BM_FileDialogShowsLargeFolder (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("rnx-dialog-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    const int files = (int) state.range (0);
    for (int i = 0; i < files; ++i)
        folder.getChildFile ((i % 3 == 0 ? "Setup " : "regie ") + juce::String (i) + ".kvo").replaceWithText ("-");
    for (int i = 0; i < 200; ++i)
        folder.getChildFile ("Ordner " + juce::String (i)).createDirectory();

    SetupFileBrowser browser ("RNX4 - Open the KVO File...", folder.getParentDirectory(), "*.kvo",
                              SetupFileBrowser::Mode::open, {});
    browser.setSize (760, 500);
    browser.waitUntilAnswered (60000);
    double showMs = 0, floorMs = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        browser.showFolder (folder);
        browser.waitUntilAnswered (60000);
        const auto picture = browser.createComponentSnapshot (browser.getLocalBounds());
        const auto t1 = std::chrono::steady_clock::now();
        if (browser.numberOfRows() != files + 200 || picture.isNull())
            state.SkipWithError ("the folder was not shown whole");

        state.PauseTiming();
        const auto t2 = std::chrono::steady_clock::now();
        const auto listing = FolderListing::of (folder);
        const auto t3 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (listing.entries.size());
        browser.showFolder (folder.getParentDirectory());
        browser.waitUntilAnswered (60000);
        state.ResumeTiming();

        showMs += std::chrono::duration<double, std::milli> (t1 - t0).count();
        floorMs += std::chrono::duration<double, std::milli> (t3 - t2).count();
    }
    const double n = (double) state.iterations();
    state.counters["show_ms"] = showMs / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["vs_floor"] = showMs / floorMs;
    FolderRemoval::removeAll (folder);
}
BENCHMARK (BM_FileDialogShowsLargeFolder)->Unit (benchmark::kMillisecond)->Arg (20000)->Iterations (5);
} // namespace
