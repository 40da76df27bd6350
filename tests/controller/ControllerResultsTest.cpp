/*
 * Puts optimiser result files into the work folder and the group data folder by hand, then checks
 * what the calibration readers and the import make of them. The fixture brings four simulated
 * units on line and puts them all in the group. Each test then writes its files, calls a reader or
 * the import, and compares the points, the caption or the level sent. The controller thread runs
 * throughout, so the tests change the setup's devices under controllerMutex. The group folder
 * needs a saved setup, so tests that use it call WriteSetup before GroupDataPath.
 */
#include "ControllerFixture.h"
#include "SimGen2Decoders.h"
#include "network/InertDeviceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include "controller/SetupFileOwner.h"

// The controller's side of the optimisers' results: the curve readers over
// the work folder and the group data folder, and the imports run while the
// controller thread polls.
namespace
{
// Every test starts with units 615, 616 and 617 (6230A) and 618 (3260A, the subwoofer), all in the
// group and named "Unit " plus the serial. The expected captions and counts rest on this.
class ControllerResults : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        sim::installGen2Decoders (network);
        for (uint32_t id : { 615u, 616u, 617u })
            network.addUnit (id, "6230A");
        network.addUnit (618, "3260A");
        start();
        ASSERT_TRUE (waitForUnitsOnline (4));
        // The controller thread is already polling, so positions, group membership and names are
        // set under its mutex, held to the end of SetUp.
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        int slot = 0;
        for (auto& d : controller->setup->devices)
        {
            d->setPosition (1, slot++, 0, 0, false);
            d->model->groupOn = true;
            d->name = "Unit " + d->getSerialString();
        }
    }

    // Gives the first device with this serial, or nullptr when there is none. With a repeated
    // serial that is not the device the live reader picks, which is the last.
    Device* device (const juce::String& serial)
    {
        for (auto* d : controller->getDevices())
            if (d->getSerialString() == serial)
                return d;
        return nullptr;
    }

    juce::File work() const { return controller->workFolder; }
};

// Points on both sides of the 200 Hz edge: a reader that cuts there keeps 100 and 199 and drops
// 200 and 300, so two of four remain. Tests replace "x.gtd" in the first line with the serial
// whose curve it should be.
const char* const kCurve = "x.gtd\n100\t-1\t0\t0\n199\t-2\t0\t0\n200\t-3\t0\t0\n300\t-4\t0\t0\n";
} // namespace

TEST_F (ControllerResults, LiveCaptionNamesTheUnitTheOptimiserWorksOn)
{
    Device* front = device ("616");
    Device* out = device ("617");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        front->name = "Front L";
        // With 617 out, the group is 615, 616 and 618, so 616 is second of three.
        out->model->groupOn = false;
    }
    work().getChildFile ("tunefit.txt").replaceWithText ("616.gtd\n20\t-3\t-4\t-5\n");
    juce::String caption = "unchanged";
    auto points = calibration().readTunefitTxt (nullptr, &caption, true);
    EXPECT_EQ (caption, "Front L (2/3)") << "second of the three units in the group, the subwoofer counted";
    ASSERT_EQ (points.size(), 1u);

    // A serial that no device has: the place falls to 0, the name is empty, and the total still
    // counts the group.
    work().getChildFile ("tunefit.txt").replaceWithText ("999.gtd\n20\t-3\t-4\t-5\n");
    points = calibration().readTunefitTxt (nullptr, &caption, true);
    EXPECT_EQ (caption, " (0/3)");
    EXPECT_TRUE (points.empty()) << "no unit to draw it for";

    // Set again so that a write by the reader would show: without live, the caption must stay
    // untouched.
    caption = "unchanged";
    EXPECT_EQ (calibration().readTunefitTxt (nullptr, &caption, false).size(), 544u) << "not live, no unit: flat";
    EXPECT_EQ (caption, "unchanged");
}

TEST_F (ControllerResults, TheLastUnitWithTheNamedSerialTakesTheLiveCurve)
{
    // A setup can hold a unit's serial twice (an offline copy listed after the
    // unit on line): the walk keeps the last, with its place and its class.
    struct SpareModel : InertDeviceModel
    {
    } spareModel;
    spareModel.className = "SubwooferGen2";
    // The copy counts in the group too, which makes five units with the copy in fifth place, hence
    // "Spare (5/5)".
    spareModel.groupOn = true;
    auto spare = std::make_unique<Device>();
    spare->deviceId = 616;
    spare->modelString = "6230A";
    spare->name = "Spare";
    spare->getSerialString();
    spare->model = &spareModel;
    // The raw pointer picks out this entry for removal later, as the unique_ptr is moved into the
    // setup and its serial is not unique.
    Device* added = spare.get();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->devices.push_back (std::move (spare));
    }
    work().getChildFile ("tunefit.txt").replaceWithText (juce::String (kCurve).replace ("x.gtd", "616.gtd"));
    juce::String caption;
    const auto points = calibration().readTunefitTxt (nullptr, &caption, true);
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& devices = controller->setup->devices;
        // The device points to spareModel, which lives on this test's stack, so it must leave the
        // setup before the test returns. The checks come after the removal.
        devices.erase (std::remove_if (devices.begin(), devices.end(), [added] (auto& d) { return d.get() == added; }),
                       devices.end());
    }
    EXPECT_EQ (caption, "Spare (5/5)");
    EXPECT_EQ (points.size(), 2u) << "the last match is a subwoofer: its live curve ends below 200 Hz";
}

TEST_F (ControllerResults, OnlyTheLiveSubwooferCurveEndsBelow200Hz)
{
    work().getChildFile ("tunefit.txt").replaceWithText (juce::String (kCurve).replace ("x.gtd", "618.gtd"));
    // With no unit given, the live read takes the serial from the first line of tunefit.txt; 618
    // is the subwoofer, so only 100 and 199 Hz remain.
    EXPECT_EQ (calibration().readTunefitTxt (nullptr, nullptr, true).size(), 2u);

    ASSERT_TRUE (controller->files().WriteSetup (home.get().getChildFile ("Room.kvo").getFullPathName(), false));
    const juce::File group (calibration().GroupDataPath());
    ASSERT_TRUE (group.createDirectory());
    group.getChildFile ("618.tt").replaceWithText (kCurve);
    EXPECT_EQ (calibration().readTunefitTxt (device ("618"), nullptr, false).size(), 4u)
        << "the group folder's copy keeps its points at and above 200 Hz";
}

TEST_F (ControllerResults, LiveReadsTheWorkFolderOtherwiseTheGroupFolder)
{
    Device* unit = device ("615");
    // The work folder has a curve for 615, yet the read that is not live ignores it and gives the
    // flat 544 points.
    work().getChildFile ("615.tt").replaceWithText ("615.gtd\n50\t-7\t0\t0\n");
    EXPECT_EQ (calibration().readTunefitTxt (unit, nullptr, false).size(), 544u) << "no setup file: flat";
    work().getChildFile ("tornx.json").replaceWithText (R"({"f":[50],"speaker":{"uid":"615","raw":{"Hsmdb":[-9]}}})");

    ASSERT_TRUE (controller->files().WriteSetup (home.get().getChildFile ("Room.kvo").getFullPathName(), false));
    const juce::File group (calibration().GroupDataPath());
    ASSERT_TRUE (group.createDirectory());
    // The same unit and frequency as in the work folder but -1 instead of -7, so the value read
    // tells which folder it came from.
    group.getChildFile ("615.tt").replaceWithText ("615.gtd\n50\t-1\t0\t0\n");

    auto live = calibration().readTunefitTxt (unit, nullptr, true);
    auto kept = calibration().readTunefitTxt (unit, nullptr, false);
    ASSERT_EQ (live.size(), 1u);
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_EQ (live[0].measured, -7.0f);
    EXPECT_EQ (kept[0].measured, -1.0f);

    EXPECT_EQ (calibration().ReadTuneFit2FrequencyData (unit, true).at (0).measured, -9.0f);
    EXPECT_EQ (calibration().ReadTuneFit2FrequencyData (unit, false).size(), 544u) << "none in the group folder: flat";
}

TEST_F (ControllerResults, ImportWhileThePollRunsMarksTheGroupAndTellsTheViews)
{
    int messages = 0;
    struct Counter : juce::ChangeListener
    {
        int& n;
        explicit Counter (int& c) : n (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++n; }
    } counter (messages);
    // The broadcaster keeps a plain pointer to this local listener, so it has to be removed before
    // the test ends. Only EXPECT checks stand in between, since a failed ASSERT would return and
    // skip the removal.
    controller->acousticsBroadcaster.addChangeListener (&counter);

    // 618 gets no result file on purpose: the import still succeeds and lists it as missing.
    for (auto serial : { "615", "616", "617" })
        work().getChildFile (juce::String (serial) + ".txt").replaceWithText ("[Time_of_Flight_s] 0.02\n[Level_dB] -1\n");
    const auto outcome = calibration().SetTuneFitValues();
    EXPECT_TRUE (outcome.ok());
    EXPECT_EQ (outcome.missing, juce::StringArray ({ "618" }));
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        EXPECT_TRUE (controller->setup->activeGroup()->Group_Calibrated.startsWith ("Calibrated "));
    }
    // Change messages arrive later, through the message loop, so the count is waited for instead
    // of read right after the import.
    EXPECT_TRUE (waitFor ([&messages] { return messages > 0; }));
    controller->acousticsBroadcaster.removeChangeListener (&counter);

    // The calibration bypass now lowers the level by 2 dB: the controller knows the group is calibrated.
    network.clearLog();
    EQ_Bypassed = true;
    controller->level().sendUsersLevel (-30.0f);
    // Reset before the ASSERT below, which would leave the test on failure with the bypass still
    // on.
    EQ_Bypassed = false;
    ASSERT_FALSE (levelGains().empty());
    // -30 dB asked for, less the 2 dB of the bypass, is -32 dB.
    EXPECT_EQ (levelGains().back(), gainOf (-32.0f));
}
