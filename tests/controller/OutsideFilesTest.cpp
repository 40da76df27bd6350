#include "TestLogger.h"

#include "calibration/ResponseCurves.h"
#include "calibration/SpeakerSwap.h"
#include "models/gen2/ThreewayGen2.h"
#include "models/gen2/WooferExtensionGen2.h"
#include "optimisation/LowReachProgress.h"
#include "outside/OutsideFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

// Files from outside (a group's data folder arrives with a cloud setup, an
// imported setup or copied results; the optimisers fill the work folder)
// are read with a bound and parsed through the JSON guard: a deep or
// oversized file is refused, crashes nothing and is left as it was.
namespace
{
const juce::String kDeepMember = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);

struct Reader
{
    const char* what;
    juce::String good;                                  // a content the reader takes
    std::function<bool (const juce::File&)> takes;      // whether it took the file
    bool json = true;
};

// `good` with a member nested 100,000 deep before its last brace.
juce::String deepened (const juce::String& good)
{
    return good.upToLastOccurrenceOf ("}", false, false) + ",\"x\":" + kDeepMember + "}";
}

TEST (OutsideFiles, EveryReaderRefusesADeepOrOversizedFileAndLeavesIt)
{
    TestLogger log;
    const Reader readers[] = {
        { "the swap's rename of the cloud result", R"({"speaker":{"uid":"615","levelcorrdb":2}})",
          [] (const juce::File& f) { return SpeakerSwap::renameInCloudResult (f, "615", "616"); } },
        { "the cloud result's response curve", R"({"f":[100],"speaker":{"uid":"615","raw":{"Hsmdb":[-3]}}})",
          [] (const juce::File& f) { return ! ResponseCurves::cloudCurve (f, "615").empty(); } },
        { "the woofer extension's result", R"({"XO_to_main":85,"RateFlatness":0.5,"RateCorrelated":0.5})",
          [] (const juce::File& f) {
              WooferExtensionGen2 m;
              juce::FileInputStream in (f);
              return m.SetWooferExtensionCalValues (&in) && m.bassExtensionXO == 85;
          } },
        { "the three-way main's woofer-system result", R"({"XO_to_main":85})",
          [] (const juce::File& f) {
              ThreewayGen2 m;
              juce::FileInputStream in (f);
              m.SetWooferExtensionCalValues (&in);
              return m.bassExtensionXO == 85;
          } },
        { "the woofer-system progress", R"({"CurrentStep":"2","TotalSteps":"5"})",
          [] (const juce::File& f) { return LowReachProgress::read (f).hasStep; } },
        { "the text curve", "615.gtd\n20\t-3\t-4\t-5\n",
          [] (const juce::File& f) { return ResponseCurves::readTextCurve (f, false, false, true).opened; }, false },
    };

    const juce::TemporaryFile temp;
    const auto file = temp.getFile();
    for (const auto& r : readers)
    {
        file.replaceWithText (r.good);
        EXPECT_TRUE (r.takes (file)) << r.what << " takes a good file";

        std::vector<std::pair<const char*, juce::String>> bad;
        if (r.json)
            bad.push_back ({ "deep", deepened (r.good) });
        bad.push_back ({ "oversized", r.good });
        for (const auto& [kind, text] : bad)
        {
            SCOPED_TRACE (juce::String (r.what) + ", " + kind);
            file.replaceWithText (text);
            if (juce::String (kind) == "oversized")
                // Past the bound with a hole: only the size may decide, the bytes are never read.
                std::filesystem::resize_file (file.getFullPathName().toStdString(),
                                              (std::uintmax_t) OutsideFile::kMaxBytes + 1);
            juce::MemoryBlock before;
            ASSERT_TRUE (file.loadFileAsData (before));

            EXPECT_FALSE (r.takes (file));
            juce::MemoryBlock after;
            ASSERT_TRUE (file.loadFileAsData (after));
            EXPECT_TRUE (after == before) << "the file is left as it was";
        }
    }
    EXPECT_EQ (log.countContaining ("nested deeper than 64 levels"), 4) << "each refusal but the progress bar's is logged";
    EXPECT_EQ (log.countContaining ("more than " + juce::String (OutsideFile::kMaxBytes)), 5);
}

TEST (OutsideFiles, ReadingStopsAtTheBound)
{
    juce::MemoryBlock content;
    const juce::String text ("0123456789");
    juce::MemoryInputStream in (text.toRawUTF8(), 10, false);
    EXPECT_TRUE (OutsideFile::read (in, content, 10).wasOk());
    EXPECT_EQ (content.getSize(), 10u);

    // A stream of unknown length is read one byte past the bound, no further.
    struct Endless : juce::InputStream
    {
        juce::int64 given = 0;
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        int read (void* dest, int n) override
        {
            std::memset (dest, 'x', (size_t) n);
            given += n;
            return n;
        }
        juce::int64 getPosition() override { return given; }
        bool setPosition (juce::int64) override { return false; }
    } endless;
    const auto refused = OutsideFile::read (endless, content, 1000);
    EXPECT_TRUE (refused.failed());
    EXPECT_EQ (content.getSize(), 0u);
    EXPECT_LE (endless.given, 1001);

    // A FIFO is refused at once rather than waited on.
    const juce::TemporaryFile temp;
    const auto fifo = temp.getFile();
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_TRUE (OutsideFile::read (fifo, content).failed());
    fifo.deleteFile();
}
} // namespace
