// Feeds arbitrary bytes to the readers of outside input that calibration
// brought: the JSON guard itself, the login reply, both progress documents,
// the request file's round trip, the text and cloud response curves (with
// the microphone correction file, rows of numbers too, whose value goes into
// the microphone's level), the swap's rewrite of the cloud result, the three
// result imports, the cloud result and setup archives and the Intel HEX
// parser. The first byte picks the reader (and a few of its
// options); the rest is the reply, text or file. No input
// may crash, hang or leak, and what a reader hands on must hold: curves of
// finite points, a rewritten file that reads back as a JSON object.
// Deep inputs are long: scripts/fuzz runs this target with a large -max_len.
#include "FuzzerEntry.h"
#include "SilentLogger.h"
#include "calibration/CalibrationImport.h"
#include "calibration/MicrophoneCheck.h"
#include "calibration/ResponseCurves.h"
#include "calibration/SpeakerSwap.h"
#include "calibration/TuneFitRequest.h"
#include "cloud/CloudSetupArchive.h"
#include "cloud/LoginReply.h"
#include "controller/MicCorrectionFiles.h"
#include "controller/RNXSetup.h"
#include "firmware/IntelHexParser.h"
#include "jobs/JobProgress.h"
#include "network/Device.h"
#include "network/DeviceModel.h"
#include "optimisation/CloudResultArchive.h"
#include "optimisation/LowReachProgress.h"
#include "optimisation/TuneFit2Progress.h"
#include "outside/OutsideJson.h"
#include "outside/OutsideText.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{
const juce::File& folder()
{
    static const juce::File f = [] {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("rnx-outside-fuzz-" + juce::String ((int) ::getpid()));
        dir.createDirectory();
        return dir;
    }();
    return f;
}

juce::File put (const juce::String& name, const uint8_t* body, size_t length)
{
    const auto file = folder().getChildFile (name);
    file.replaceWithData (body, length);
    return file;
}

struct NoWindow : JobProgress
{
    void setProgress (double) override {}
    void setStatusMessage (const juce::String&) override {}
    bool wait (int) override { return true; }
    bool stopRequested() const override { return false; }
};

void requireFinite (const std::vector<myAData>& points)
{
    for (const auto& p : points)
        if (! std::isfinite (p.frequency) || ! std::isfinite (p.measured) || ! std::isfinite (p.filterSum)
            || ! std::isfinite (p.corrected))
            std::abort();
}

void requireObjectFile (const juce::File& file)
{
    juce::var v;
    if (OutsideJson::parseFile (file, v).failed() || ! v.isObject())
        std::abort();
}

// A small group of each family the imports treat apart: two monitors, a
// subwoofer, a three-way main and the woofer extension paired with it. The
// units come first: the first group gives each unit present its model (a
// group added before them leaves them without one, and the imports then
// read nothing).
std::unique_ptr<RNXSetup> group()
{
    auto setup = std::make_unique<RNXSetup>();
    const std::pair<juce::int64, const char*> units[] = {
        { 615, "6230A" }, { 616, "6230A" }, { 617, "3260A" }, { 618, "6241A" }, { 619, "R550A" }
    };
    int slot = 0;
    for (const auto& [id, model] : units)
    {
        auto d = std::make_unique<Device>();
        d->deviceId = id;
        d->modelString = model;
        d->XPos = 1;
        d->YPos = slot++;
        d->getSerialString();
        setup->devices.push_back (std::move (d));
    }
    setup->AddGroup();
    for (auto& d : setup->devices)
    {
        if (d->model == nullptr)
            std::abort();   // an import would have nothing to apply its values to
        d->model->groupOn = true;
    }
    setup->devices.back()->model->setSubwooferPhaseWith ("618", true);
    return setup;
}

void requireStrict (const juce::String& text)
{
    if (! OutsideText::isStrictUtf8 (text))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    if (size < 1)
        return 0;

    const int pick = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (body), (int) length);
    NoWindow window;

    switch (pick % 13)
    {
        case 0:
        {
            juce::var v;
            OutsideJson::parse (text, v);
            break;
        }
        case 1:
        {
            HttpResponse r;
            r.opened = true;
            r.status = 200;
            // A reply body as the client makes every one.
            r.body = OutsideText::replacingMalformed (reinterpret_cast<const char*> (body), length);
            requireStrict (r.body);
            requireStrict (r.body.substring (0, 32));
            LoginReply::read (r);
            break;
        }
        case 2: LowReachProgress::report (put (LowReachProgress::kFileName, body, length), window); break;
        case 3: TuneFit2Progress::report (put ("tornx.json", body, length), window); break;
        case 4:
        {
            const auto file = put (TuneFitRequest::kFileName, body, length);
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("uid", "615");
            entry->setProperty ("sympair", (pick / 13) % 4);
            if (TuneFitRequest::add (file, {}, juce::var (entry), (pick / 13) % 3))
                requireObjectFile (file);
            break;
        }
        case 5:
        {
            const auto file = put ("615.tt", body, length);
            requireFinite (ResponseCurves::readTextCurve (file, (pick & 16) != 0, (pick & 32) != 0, true).points);
            // The same kind of text, rows of numbers; the value goes into the
            // microphone's level in whole decibels.
            if (const auto correction = MicCorrectionFiles::correctionAt1k (file))
            {
                if (! (std::abs (*correction) <= MicCorrectionFiles::kMaxCorrectionDb))
                    std::abort();
                for (int raw : { 0, 1, 1 << 20, std::numeric_limits<int>::max() })
                    MicrophoneCheck::levelCheck (MicrophoneCheck::splOf (raw, *correction));
            }
            break;
        }
        case 6:
            requireFinite (ResponseCurves::cloudCurve (put ("tornx.json", body, length), "615"));
            requireFinite (ResponseCurves::cloudCurve (text, "617"));
            break;
        case 7:
        {
            const auto file = put ("tornx.json", body, length);
            if (SpeakerSwap::renameInCloudResult (file, "615", "616"))
                requireObjectFile (file);
            break;
        }
        case 8:
        case 9:
        case 10:
        {
            auto setup = group();
            CalibrationImport import (*setup, nullptr, folder());
            if (pick % 13 == 8)
            {
                for (auto serial : { "615", "616", "617", "618" })
                    put (juce::String (serial) + ".txt", body, length);
                import.setTuneFitValues();
            }
            else if (pick % 13 == 9)
                import.setTuneFit2Values (put ("tornx.json", body, length));
            else
            {
                put ("619_WS.txt", body, length);
                put ("618_Main.txt", body, length);
                import.setWooferExtensionCalValues();
            }
            // What was stored must still write as a setup.
            juce::MemoryOutputStream out;
            setup->write (&out);
            break;
        }
        case 11:
        {
            const auto work = folder().getChildFile ("work");
            work.createDirectory();
            if ((pick / 13) % 2 == 0)
            {
                juce::StringArray names;
                const juce::StringArray wanted { "tornx.json", "615.tt", "615.gtd", "619_WS.txt", "618_Main.txt" };
                CloudResultArchive::extract (put ("result.zip", body, length), work, wanted, names);
                for (const auto& f : juce::RangedDirectoryIterator (work, true, "*", juce::File::findFilesAndDirectories))
                    requireStrict (f.getFile().getFullPathName());
            }
            else
            {
                // A cloud setup archive for the setup "Home": "Home.kvo", "_Home/...".
                const auto archive = put ("setup.zip", body, length);
                CloudSetupArchive::check (archive, "Home");
                if (CloudSetupArchive::unpack (archive, "Home", work) == CloudSetupArchive::Outcome::unpacked)
                    for (const auto& f : juce::RangedDirectoryIterator (work, true, "*", juce::File::findFilesAndDirectories))
                        requireStrict (f.getFile().getFullPathName());
            }
            work.deleteRecursively();
            break;
        }
        default:
        {
            static std::vector<uint8_t> image ((size_t) IntelHexParser::kBufferSize);
            IntelHexParser::parse (reinterpret_cast<const char*> (body), length, image.data(),
                                   (size_t) (pick / 13 % 2 == 0 ? 32768 : IntelHexParser::kBufferSize));
            break;
        }
    }
    return 0;
}
