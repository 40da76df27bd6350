// Reading and writing a large setup: 123 units in 20 group presets.
#include "BesideController.h"
#include "FakeHttpClient.h"
#include "LargeSetup.h"
#include "MessageLoopFixture.h"
#include "SimNetwork.h"
#include "controller/MainController.h"
#include "controller/SetupFileOwner.h"
#include "controller/AtomicFile.h"
#include "controller/DataFolderCopy.h"
#include "outside/FolderRemoval.h"
#include "controller/RNXSetup.h"
#include "controller/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace
{
class NullLogger : public juce::Logger
{
    void logMessage (const juce::String&) override {}
};

// The setup's log lines go nowhere while a benchmark runs.
class QuietLog
{
public:
    QuietLog() { juce::Logger::setCurrentLogger (&logger); }
    ~QuietLog() { juce::Logger::setCurrentLogger (nullptr); }

private:
    NullLogger logger;
};

using bench::largeSetup;

// True when the written bytes read back as the whole large setup.
bool readsBack (const juce::MemoryOutputStream& out)
{
    RNXSetup copy;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    return copy.read (&in) && copy.groups.size() == 20 && copy.devices.size() == 123;
}

void BM_SetupWriteAndRead (benchmark::State& state)
{
    const QuietLog quiet;
    auto setup = largeSetup (state.range (0) != 0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        setup->write (&out);
        bytes = out.getDataSize();
        if (! readsBack (out))
            state.SkipWithError ("the setup did not read back");
    }
    state.counters["file_bytes"] = (double) bytes;
}
// Argument: 0 monitors, subwoofers and interfaces only; 1 with woofer extensions.
BENCHMARK (BM_SetupWriteAndRead)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);

// The writer alone, into memory: what formatting the file costs.
void BM_SetupWrite (benchmark::State& state)
{
    const QuietLog quiet;
    auto setup = largeSetup (state.range (0) != 0);
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        setup->write (&out);
        bytes = out.getDataSize();
    }
    state.counters["file_bytes"] = (double) bytes;
}
BENCHMARK (BM_SetupWrite)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);

// The read alone, from a buffer written once: where the open's time goes.
void BM_SetupReadOnly (benchmark::State& state)
{
    const QuietLog quiet;
    juce::MemoryOutputStream out;
    largeSetup (state.range (0) != 0)->write (&out);
    for (auto _ : state)
        if (! readsBack (out))
            state.SkipWithError ("the setup did not read back");
}
BENCHMARK (BM_SetupReadOnly)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1);

// A setup of the largest size a file may have (32 MiB; 1 MiB as a smaller
// step), all but a few hundred bytes of it one group's description: in UTF-8 (first argument
// 0) or in Latin-1 as an earlier version wrote it (1), the same number of
// bytes. A field that is not UTF-8 is read a byte a character; that must cost
// about what reading the same bytes as UTF-8 does, not grow with the square
// of the field.
//     text_bytes  the description's bytes in the file
// At 32 MiB the Latin-1 text's string (its accented letters two bytes each)
// passes glibc's largest mmap threshold (32 MiB) and the UTF-8 one does not:
// the latter reuses warm heap pages from one iteration to the next, the
// former takes fresh pages each time. Where page faults are dear that alone
// can make the ratio several times; MALLOC_MMAP_THRESHOLD_=2000000000 in the
// environment gives both the same allocator and shows the reading's own cost.
void BM_SetupReadLongText (benchmark::State& state)
{
    const QuietLog quiet;
    const bool latin1 = state.range (0) != 0;
    // One group preset and no unit: the file is the description.
    auto setup = std::make_unique<RNXSetup>();
    setup->pauseScale = 0;
    setup->AddGroup();
    juce::MemoryOutputStream plain;
    setup->write (&plain);
    // Ten bytes either way: "déjà-vu," in UTF-8, or "déjà--vu,," in Latin-1.
    const std::string unit = latin1 ? std::string ("d\xE9j\xE0--vu,,") : std::string ("d\xC3\xA9j\xC3\xA0-vu,");
    const size_t room = ((size_t) state.range (1) << 20) - plain.getDataSize() - 4096;
    std::string text;
    text.reserve (room);
    while (text.size() + unit.size() <= room)
        text += unit;
    setup->groups[0]->Calibration_Description = juce::String::repeatedString ("x", (int) text.size());
    juce::MemoryOutputStream out;
    setup->write (&out);
    // The description's placeholder gives way to the text, byte for byte.
    std::string bytes (static_cast<const char*> (out.getData()), out.getDataSize());
    const auto at = bytes.find (std::string (text.size(), 'x'));
    if (at == std::string::npos)
    {
        state.SkipWithError ("the description was not written whole");
        return;
    }
    bytes.replace (at, text.size(), text);
    const auto expectedLength = latin1 ? (int) text.size() : (int) (text.size() / unit.size() * 8);
    for (auto _ : state)
    {
        RNXSetup copy;
        juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
        if (! copy.read (&in) || copy.groups.empty() || copy.groups[0]->Calibration_Description.length() != expectedLength)
            state.SkipWithError ("the setup did not read back with its description");
    }
    state.counters["file_bytes"] = (double) bytes.size();
    state.counters["text_bytes"] = (double) text.size();
}
// Arguments: 0 the text in UTF-8, 1 the same number of bytes in Latin-1; the file's MiB.
BENCHMARK (BM_SetupReadLongText)->Unit (benchmark::kMillisecond)->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 0, 32 })->Args ({ 1, 32 });

// The application's own path from and to disk: the controller opens the file
// (ReadSetup) and saves it again (WriteSetup, through a temporary file and a
// rename), in a home folder of its own, with no adapter and no pauses.
// saveOnly: the file is opened once, then only saved.
//     wall_ms    the open and save (or the save alone)
//     floor_ms   the disk's part of it: the same bytes read whole into memory
//                (not for saveOnly) and written through the same safe write
//                (temporary file, flush to disk, rename), timed beside each
//                step so that the machine's load falls on both alike
//     vs_floor   wall_ms over floor_ms: what reading and formatting add
void openAndSaveOnDisk (benchmark::State& state, bool saveOnly)
{
    const QuietLog quiet;
    {
        // This thread is the message thread here, as the application's
        // controller is built and ended on its message thread (which adds and
        // removes its change listeners); nothing here delivers the messages
        // posted to it.
        const ScopedMessageLoop messageLoop;
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("rnx-bench-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        home.createDirectory();
        const Folders folders ([home] (const juce::String& name) {
            return name == "HOME" ? home.getFullPathName() : juce::String();
        });
        sim::SimNetwork network;
        network.unplug();
        SettingsFile settings (folders.settingsFile());
        FakeHttpClient http;
        MainController::Timing timing;
        timing.pauseScale = 0.0;
        BesideController beside;
        MainController controller ({ network, settings, http, folders }, timing);
        beside.build (controller, http, settings);
        controller.initialize ("4.0.0");
        controller.waitForStartupWork();

        // The large setup as a file.
        auto big = largeSetup (state.range (0) != 0);
        const auto file = controller.setupFilesFolder.getChildFile ("large.kvo").getFullPathName();
        juce::FileOutputStream out ((juce::File (file)));
        out.setPosition (0);
        out.truncate();
        big->write (&out);
        out.flush();
        const auto bytes = juce::File (file).getSize();
        juce::MemoryBlock fileBytes;
        juce::File (file).loadFileAsData (fileBytes);

        if (saveOnly && ! controller.files().ReadSetup (file))
            state.SkipWithError ("the setup did not open");
        const auto floorFile = juce::File (file).getSiblingFile ("floor.kvo");
        double wallMs = 0, floorMs = 0;
        for (auto _ : state)
        {
            const auto t0 = std::chrono::steady_clock::now();
            if ((! saveOnly && (! controller.files().ReadSetup (file) || controller.setup->devices.size() != 123))
                || ! controller.files().WriteSetup (file, false))
                state.SkipWithError ("the setup did not open and save");
            const auto t1 = std::chrono::steady_clock::now();

            state.PauseTiming();
            juce::MemoryBlock block;
            const auto t2 = std::chrono::steady_clock::now();
            if ((! saveOnly && ! juce::File (file).loadFileAsData (block))
                || ! AtomicFile::write (floorFile, [&] (juce::OutputStream& o) {
                       return saveOnly ? o.write (fileBytes.getData(), fileBytes.getSize())
                                       : o.write (block.getData(), block.getSize());
                   }))
                state.SkipWithError ("the bytes alone did not go to and from the disk");
            const auto t3 = std::chrono::steady_clock::now();
            state.ResumeTiming();

            wallMs += std::chrono::duration<double, std::milli> (t1 - t0).count();
            floorMs += std::chrono::duration<double, std::milli> (t3 - t2).count();
        }
        const double n = (double) state.iterations();
        state.counters["wall_ms"] = wallMs / n;
        state.counters["floor_ms"] = floorMs / n;
        state.counters["vs_floor"] = wallMs / floorMs;
        state.counters["file_bytes"] = (double) bytes;
        if (! saveOnly)
            state.counters["MB_per_s_each_way"] = benchmark::Counter (
                (double) bytes * 2.0 * (double) state.iterations() / 1.0e6, benchmark::Counter::kIsRate);
        controller.stopControllerThread();
        home.deleteRecursively();
    }
}
void BM_SetupOpenAndSaveOnDisk (benchmark::State& state)
{
    openAndSaveOnDisk (state, false);
}
BENCHMARK (BM_SetupOpenAndSaveOnDisk)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1)->UseRealTime();

// The save alone (WriteSetup): formatting, the write and the sync.
void BM_SetupSaveOnDisk (benchmark::State& state)
{
    openAndSaveOnDisk (state, true);
}
BENCHMARK (BM_SetupSaveOnDisk)->Unit (benchmark::kMillisecond)->Arg (0)->Arg (1)->UseRealTime();
} // namespace

namespace
{
// Save As's copy of a data folder of 2,000 small files (ten groups of 200
// measurement files of 2 KB) against `cp -a` of the same folder followed by
// `sync`, side by side in each iteration (the order alternating, each from a
// synced disk): the copy is to stay within three times the reference.
void BM_DataFolderCopyAgainstCpAndSync (benchmark::State& state)
{
    QuietLog quiet;
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("rnx-bench-copy-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto from = base.getChildFile ("_a");
    const std::string block (2048, 'm');
    for (int g = 1; g <= 10; ++g)
    {
        const auto group = from.getChildFile ("Group_" + juce::String (g));
        group.createDirectory();
        for (int i = 0; i < 200; ++i)
            group.getChildFile ("m" + juce::String (i) + ".wav").replaceWithData (block.data(), block.size());
    }
    const auto ours = base.getChildFile ("_ours");
    const auto reference = base.getChildFile ("_cp");
    const std::string cp = "cp -a '" + from.getFullPathName().toStdString() + "' '" + reference.getFullPathName().toStdString()
                           + "' && sync";
    using Clock = std::chrono::steady_clock;
    double oursMs = 0, cpMs = 0;
    bool whole = true;
    int n = 0;
    for (auto _ : state)
    {
        FolderRemoval::removeAll (ours);
        FolderRemoval::removeAll (reference);
        ::sync();
        const auto copyOurs = [&] {
            const auto t0 = Clock::now();
            whole = DataFolderCopy::run (from, ours).all && whole;
            oursMs += std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
        };
        const auto copyCp = [&] {
            const auto t0 = Clock::now();
            whole = std::system (cp.c_str()) == 0 && whole;
            cpMs += std::chrono::duration<double, std::milli> (Clock::now() - t0).count();
        };
        if (n++ % 2 == 0)
        {
            copyOurs();
            ::sync();
            copyCp();
        }
        else
        {
            copyCp();
            copyOurs();
        }
    }
    FolderRemoval::removeAll (base);
    if (! whole)
        state.SkipWithError ("a copy was not whole");
    state.counters["ours_ms"] = oursMs / n;
    state.counters["cp_sync_ms"] = cpMs / n;
    state.counters["ratio"] = oursMs / cpMs;
}
} // namespace
BENCHMARK (BM_DataFolderCopyAgainstCpAndSync)->Unit (benchmark::kMillisecond)->Iterations (10)->UseRealTime();
